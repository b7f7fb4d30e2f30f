# The application bundle layout, assembled from the build:
#   <build>/Kadrel.app/Contents/Info.plist
#   <build>/Kadrel.app/Contents/MacOS/KadrelChromeHost
#   <build>/Kadrel.app/Contents/Resources/ChromeExtension/   (extension/ without test/ and node_modules/)
# The desktop application's own build makes the real bundle; this one is what
# the tests and the examples install Chrome support from.
set(KADREL_BUNDLE_DIR "${PROJECT_BINARY_DIR}/Kadrel.app")
set(_kadrel_info_plist "${PROJECT_BINARY_DIR}/generated/Info.plist")
configure_file("${PROJECT_SOURCE_DIR}/cmake/Info.plist.in" "${_kadrel_info_plist}" @ONLY)

file(GLOB_RECURSE _kadrel_extension_files CONFIGURE_DEPENDS RELATIVE "${PROJECT_SOURCE_DIR}/extension"
     "${PROJECT_SOURCE_DIR}/extension/*")
list(FILTER _kadrel_extension_files EXCLUDE REGEX "^(test|node_modules)/|/node_modules/")
list(TRANSFORM _kadrel_extension_files PREPEND "${PROJECT_SOURCE_DIR}/extension/")

set(_kadrel_bundle_stamp "${PROJECT_BINARY_DIR}/Kadrel.app.stamp")
add_custom_command(
  OUTPUT "${_kadrel_bundle_stamp}"
  COMMAND "${CMAKE_COMMAND}" -D "BUNDLE=${KADREL_BUNDLE_DIR}" -D "INFO_PLIST=${_kadrel_info_plist}"
          -D "HOST=$<TARGET_FILE:KadrelChromeHost>" -D "EXTENSION=${PROJECT_SOURCE_DIR}/extension"
          -P "${PROJECT_SOURCE_DIR}/cmake/KadrelBundleAssemble.cmake"
  COMMAND "${CMAKE_COMMAND}" -E touch "${_kadrel_bundle_stamp}"
  DEPENDS KadrelChromeHost "${_kadrel_info_plist}" "${PROJECT_SOURCE_DIR}/cmake/KadrelBundleAssemble.cmake"
          ${_kadrel_extension_files}
  COMMENT "Assembling Kadrel.app"
  VERBATIM)
add_custom_target(KadrelBundle ALL DEPENDS "${_kadrel_bundle_stamp}")

# Everything that installs from the bundle finds it through KADREL_BUNDLE_DIR.
foreach(_target IN ITEMS KadrelCoreTests KadrelDesktopCliTests)
  if(TARGET ${_target})
    add_dependencies(${_target} KadrelBundle)
    target_compile_definitions(${_target} PRIVATE KADREL_BUNDLE_DIR="${KADREL_BUNDLE_DIR}")
  endif()
endforeach()
