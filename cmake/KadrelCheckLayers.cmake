# Keeps the core's layers apart, and every source in a build. Run by CTest
# (test "LayerCheck"): cmake -D ROOT=<source tree> -P cmake/KadrelCheckLayers.cmake
#
#   KadrelCore/src/platform   includes nothing of ours but platform/
#   KadrelCore/src/text       includes nothing of ours but text/
#   KadrelCore/src/json       includes no subsystem folder (only json/, text/,
#                             platform/ and the public kadrel/ records)
#   KadrelCore/**             includes no header of KadrelIPC
#   KadrelDesktop/**          first-party: may include the core's text/, json/
#                             and platform/ layers, no other folder of the
#                             core's src/ (its own common/ is its own)
#   examples/**               the public headers only, as any application
#   every .cpp under a module's src/ and tests/, and every public header, is
#   listed in that module's CMakeLists.txt (the lists are explicit).
cmake_policy(VERSION 3.25)
if(NOT ROOT)
  message(FATAL_ERROR "usage: cmake -D ROOT=<source tree> -P KadrelCheckLayers.cmake")
endif()

set(_subsystems "common|geometry|browser|scenes|commands|pictures|wallpaper|switching|installation")
set(_ipc_headers "LocalSocket\\.hpp|BrowserConnection\\.hpp|KadrelIPC\\.hpp")
set(_problems "")

# Appends "<file>:<line>: <include> (<rule>)" for each include of `file`
# whose target matches `pattern`.
function(_check_includes file pattern rule)
  file(READ "${file}" _content)
  # One list element per line: semicolons, brackets and backslashes would
  # change how CMake splits the list, and no include needs them.
  string(REGEX REPLACE "[][;\\]" "_" _content "${_content}")
  string(REPLACE "\n" ";" _lines "${_content}")
  set(_number 0)
  foreach(_line IN LISTS _lines)
    math(EXPR _number "${_number} + 1")
    if(_line MATCHES "^[ \t]*#[ \t]*include[ \t]*[\"<]([^\">]*)[\">]")
      set(_included "${CMAKE_MATCH_1}")
      if(_included MATCHES "${pattern}")
        file(RELATIVE_PATH _relative "${ROOT}" "${file}")
        list(APPEND _problems "${_relative}:${_number}: includes ${_included} (${rule})")
      endif()
    endif()
  endforeach()
  set(_problems "${_problems}" PARENT_SCOPE)
endfunction()

file(GLOB_RECURSE _files "${ROOT}/KadrelCore/src/platform/*.hpp" "${ROOT}/KadrelCore/src/platform/*.cpp")
foreach(_file IN LISTS _files)
  _check_includes("${_file}" "^(kadrel|text|json|${_subsystems})/"
                  "the platform layer uses nothing of ours above it")
endforeach()

file(GLOB_RECURSE _files "${ROOT}/KadrelCore/src/text/*.hpp" "${ROOT}/KadrelCore/src/text/*.cpp")
foreach(_file IN LISTS _files)
  _check_includes("${_file}" "^(kadrel|json|platform|${_subsystems})/" "the text layer stands alone")
endforeach()

file(GLOB_RECURSE _files "${ROOT}/KadrelCore/src/json/*.hpp" "${ROOT}/KadrelCore/src/json/*.cpp")
foreach(_file IN LISTS _files)
  _check_includes("${_file}" "^(${_subsystems})/" "the JSON layer sees only the public records")
endforeach()

file(GLOB_RECURSE _files "${ROOT}/KadrelCore/*.hpp" "${ROOT}/KadrelCore/*.cpp")
foreach(_file IN LISTS _files)
  _check_includes("${_file}" "(^|/)(${_ipc_headers})$" "the core does not depend on KadrelIPC")
endforeach()

set(_core_internal_folders "text|json|platform|${_subsystems}")
string(REPLACE "common|" "" _desktop_forbidden "${_subsystems}")
file(GLOB_RECURSE _files "${ROOT}/KadrelDesktop/*.hpp" "${ROOT}/KadrelDesktop/*.cpp")
foreach(_file IN LISTS _files)
  _check_includes("${_file}" "^(${_desktop_forbidden})/"
                  "the desktop may use the core's text, JSON and platform layers only")
endforeach()

file(GLOB_RECURSE _files "${ROOT}/examples/*.hpp" "${ROOT}/examples/*.cpp")
foreach(_file IN LISTS _files)
  _check_includes("${_file}" "^(${_core_internal_folders})/" "an example uses the public headers only")
endforeach()

foreach(_module IN ITEMS KadrelCore KadrelIPC KadrelTesting KadrelChromeHost)
  set(_lists "${ROOT}/${_module}/CMakeLists.txt")
  file(READ "${_lists}" _listed)
  file(GLOB_RECURSE _files RELATIVE "${ROOT}/${_module}"
       "${ROOT}/${_module}/src/*.cpp" "${ROOT}/${_module}/tests/*.cpp" "${ROOT}/${_module}/include/kadrel/*.hpp")
  foreach(_file IN LISTS _files)
    if(_file MATCHES "^include/kadrel/testing/")
      continue()  # test helpers are headers of their library, not installed
    endif()
    # A folder with a CMakeLists.txt of its own (tests/compile) lists its files there.
    get_filename_component(_folder "${_file}" DIRECTORY)
    get_filename_component(_name "${_file}" NAME)
    if(_folder AND EXISTS "${ROOT}/${_module}/${_folder}/CMakeLists.txt")
      file(READ "${ROOT}/${_module}/${_folder}/CMakeLists.txt" _local)
      string(FIND "${_local}" "${_name}" _at)
      set(_where "${_module}/${_folder}/CMakeLists.txt")
    else()
      string(FIND "${_listed}" "${_file}" _at)
      set(_where "${_module}/CMakeLists.txt")
    endif()
    if(_at EQUAL -1)
      list(APPEND _problems "${_module}/${_file}: not listed in ${_where}")
    endif()
  endforeach()
endforeach()

if(_problems)
  list(LENGTH _problems _count)
  list(JOIN _problems "\n  " _text)
  message(FATAL_ERROR "layer check: ${_count} problem(s)\n  ${_text}")
endif()
message(STATUS "layer check: the layers keep to their includes and every source is listed")
