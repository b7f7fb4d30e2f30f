# Every outside library the project uses, found once here. The pkg-config
# prefixes are Kadrel_* because the installed package finds them again under
# the same names.
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
find_package(simdjson REQUIRED)
find_package(ICU 72 REQUIRED COMPONENTS uc i18n)
find_package(uriparser 0.9 REQUIRED)
find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)
find_package(OpenSSL REQUIRED COMPONENTS Crypto)
pkg_check_modules(Kadrel_PLIST REQUIRED IMPORTED_TARGET libplist-2.0)
pkg_check_modules(Kadrel_WEBP IMPORTED_TARGET libwebp)

find_path(ASIO_INCLUDE_DIR asio.hpp REQUIRED)
add_library(kadrel_asio INTERFACE)
target_include_directories(kadrel_asio SYSTEM INTERFACE "${ASIO_INCLUDE_DIR}")
target_compile_definitions(kadrel_asio INTERFACE ASIO_STANDALONE ASIO_NO_DEPRECATED)
# Asio 1.22 looks for co_await support in clang only beside libc++'s
# <experimental/coroutine>; clang 14 with libstdc++ has the standard one.
target_compile_definitions(kadrel_asio INTERFACE $<$<CXX_COMPILER_ID:Clang>:ASIO_HAS_CO_AWAIT=1>)
target_link_libraries(kadrel_asio INTERFACE Threads::Threads)
# g++ 12 mistakes the class-specific allocation of Asio's coroutine frames for
# a mismatched new/delete once inlined (GCC bug 109224).
target_compile_options(kadrel_asio INTERFACE $<$<CXX_COMPILER_ID:GNU>:-Wno-mismatched-new-delete>)

if(KADREL_BUILD_TESTS)
  find_package(GTest REQUIRED)
endif()
if(KADREL_BUILD_BENCH)
  find_package(benchmark REQUIRED)
endif()
