# The two build settings of the product, plus the path of the code-signature
# tool. They reach the code through one generated header, kadrel/BuildSettings.hpp.
# Where the bundle is installed reaches the command line alone.

set(KADREL_BUNDLE_IDENTIFIER "com.kadrel.desktop" CACHE STRING
    "Bundle identifier of the desktop application; also the native-messaging host name")
file(STRINGS "${PROJECT_SOURCE_DIR}/extension/extension-id.txt" _kadrel_default_extension_id LIMIT_COUNT 1)
set(KADREL_EXTENSION_IDENTIFIER "${_kadrel_default_extension_id}" CACHE STRING
    "Identifier of the browser extension (32 letters a to p)")
set(KADREL_CODE_SIGNATURE_TOOL "/usr/bin/codesign" CACHE FILEPATH
    "Tool whose exit status 0 means an application bundle's signature verifies")
# Where `cmake --install` puts Kadrel.app, relative to the prefix; the
# installed `kadrel` finds it there.
set(KADREL_INSTALL_BUNDLEDIR "lib/kadrel" CACHE STRING
    "Folder below the install prefix that receives Kadrel.app")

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

# Chrome derives the extension's identifier from the manifest's public key:
# the first 32 hex digits of the SHA-256 of the DER key, 0-f written a-p. A
# build whose identifier differs would install a bridge the extension cannot
# reach, so it stops here. CMake hashes files but cannot decode Base64, which
# the openssl command does.
function(_kadrel_check_extension_identifier)
  file(READ "${PROJECT_SOURCE_DIR}/extension/manifest.json" manifest)
  string(JSON key ERROR_VARIABLE problem GET "${manifest}" key)
  if(problem)
    message(FATAL_ERROR "extension/manifest.json has no \"key\": ${problem}")
  endif()
  find_program(KADREL_OPENSSL_COMMAND openssl)
  if(NOT KADREL_OPENSSL_COMMAND)
    message(WARNING "The openssl command is missing (Debian: openssl), so KADREL_EXTENSION_IDENTIFIER "
                    "is not checked against extension/manifest.json")
    return()
  endif()
  set(work "${PROJECT_BINARY_DIR}/generated/extension-key")
  file(WRITE "${work}.b64" "${key}")
  execute_process(COMMAND "${KADREL_OPENSSL_COMMAND}" base64 -d -A -in "${work}.b64" -out "${work}.der"
                  RESULT_VARIABLE failed ERROR_VARIABLE error)
  if(failed)
    message(FATAL_ERROR "Cannot decode the \"key\" of extension/manifest.json: ${error}")
  endif()
  file(SHA256 "${work}.der" digest)
  file(REMOVE "${work}.b64" "${work}.der")
  string(SUBSTRING "${digest}" 0 32 digest)
  set(derived "")
  foreach(index RANGE 31)
    string(SUBSTRING "${digest}" ${index} 1 digit)
    string(FIND "0123456789abcdef" "${digit}" value)
    string(SUBSTRING "abcdefghijklmnop" ${value} 1 letter)
    string(APPEND derived "${letter}")
  endforeach()
  if(NOT derived STREQUAL KADREL_EXTENSION_IDENTIFIER)
    message(FATAL_ERROR "KADREL_EXTENSION_IDENTIFIER is '${KADREL_EXTENSION_IDENTIFIER}', but the key in "
                        "extension/manifest.json gives the extension the identifier '${derived}'. Set "
                        "KADREL_EXTENSION_IDENTIFIER to '${derived}' (and extension/extension-id.txt with it), "
                        "or restore the manifest's key.")
  endif()
endfunction()
_kadrel_check_extension_identifier()

set(KADREL_GENERATED_INCLUDE_DIR "${PROJECT_BINARY_DIR}/generated/include")
configure_file("${PROJECT_SOURCE_DIR}/cmake/BuildSettings.hpp.in"
               "${KADREL_GENERATED_INCLUDE_DIR}/kadrel/BuildSettings.hpp" @ONLY)
configure_file("${PROJECT_SOURCE_DIR}/cmake/Version.hpp.in"
               "${KADREL_GENERATED_INCLUDE_DIR}/kadrel/Version.hpp" @ONLY)
