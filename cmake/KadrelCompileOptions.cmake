# Warnings and sanitizers, applied to every target of the project through
# kadrel_options (an interface library every target links privately).
add_library(kadrel_options INTERFACE)
target_compile_options(kadrel_options INTERFACE -Wall -Wextra -Wpedantic)
if(KADREL_WARNINGS_AS_ERRORS)
  target_compile_options(kadrel_options INTERFACE -Werror)
endif()
if(KADREL_SANITIZE)
  string(REPLACE ";" "," _kadrel_sanitizers "${KADREL_SANITIZE}")
  target_compile_options(kadrel_options INTERFACE -fsanitize=${_kadrel_sanitizers} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  target_link_options(kadrel_options INTERFACE -fsanitize=${_kadrel_sanitizers})
  # clang 14 cannot emit the function-type check's prologue for the split
  # parts of a coroutine ("Cannot represent a difference across sections").
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang" AND "undefined" IN_LIST KADREL_SANITIZE)
    target_compile_options(kadrel_options INTERFACE -fno-sanitize=function)
  endif()
endif()

# kadrel_add_tests(<target> SOURCES <files...> LIBS <targets...>) builds one
# GoogleTest executable and registers its tests with CTest.
function(kadrel_add_tests target)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main kadrel_options)
  target_include_directories(${target} PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/tests")
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
endfunction()

# Coverage instrumentation for libFuzzer reaches the libraries too.
# FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION lets decoders skip checksums a
# fuzzer cannot forge.
if(KADREL_BUILD_FUZZ)
  target_compile_options(kadrel_options INTERFACE -fsanitize=fuzzer-no-link)
  target_compile_definitions(kadrel_options INTERFACE FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION)
endif()
