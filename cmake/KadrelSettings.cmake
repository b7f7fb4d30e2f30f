# The two build settings of the product, plus the path of the code-signature
# tool. They reach the code through one generated header, kadrel/BuildSettings.hpp.

set(KADREL_BUNDLE_IDENTIFIER "com.kadrel.desktop" CACHE STRING
    "Bundle identifier of the desktop application; also the native-messaging host name")
file(STRINGS "${PROJECT_SOURCE_DIR}/extension/extension-id.txt" _kadrel_default_extension_id LIMIT_COUNT 1)
set(KADREL_EXTENSION_IDENTIFIER "${_kadrel_default_extension_id}" CACHE STRING
    "Identifier of the browser extension (32 letters a to p)")
set(KADREL_CODE_SIGNATURE_TOOL "/usr/bin/codesign" CACHE FILEPATH
    "Tool whose exit status 0 means an application bundle's signature verifies")

# Chrome accepts only a-z, 0-9, '_' and '.' in a host name, without a leading,
# trailing or doubled dot.
if(NOT KADREL_BUNDLE_IDENTIFIER MATCHES "^[a-z0-9_]+(\\.[a-z0-9_]+)+$")
  message(FATAL_ERROR "KADREL_BUNDLE_IDENTIFIER '${KADREL_BUNDLE_IDENTIFIER}' is not a valid native-messaging host name")
endif()
if(NOT KADREL_EXTENSION_IDENTIFIER MATCHES "^[a-p]+$")
  message(FATAL_ERROR "KADREL_EXTENSION_IDENTIFIER '${KADREL_EXTENSION_IDENTIFIER}' must be 32 letters a to p")
endif()
string(LENGTH "${KADREL_EXTENSION_IDENTIFIER}" _kadrel_extension_id_length)
if(NOT _kadrel_extension_id_length EQUAL 32)
  message(FATAL_ERROR "KADREL_EXTENSION_IDENTIFIER must be 32 letters a to p")
endif()

set(KADREL_GENERATED_INCLUDE_DIR "${PROJECT_BINARY_DIR}/generated/include")
configure_file("${PROJECT_SOURCE_DIR}/cmake/BuildSettings.hpp.in"
               "${KADREL_GENERATED_INCLUDE_DIR}/kadrel/BuildSettings.hpp" @ONLY)
