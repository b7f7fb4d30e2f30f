# The application bundle layout, assembled from the build:
#   <build>/Kadrel.app/Contents/Info.plist
#   <build>/Kadrel.app/Contents/MacOS/KadrelChromeHost
#   <build>/Kadrel.app/Contents/Resources/ChromeExtension/   (the extension's shipped files)
# The desktop application's own build makes the real bundle; this one is what
# the tests and the examples install Chrome support from.
set(KADREL_BUNDLE_DIR "${PROJECT_BINARY_DIR}/Kadrel.app")
set(_kadrel_info_plist "${PROJECT_BINARY_DIR}/generated/Info.plist")
configure_file("${PROJECT_SOURCE_DIR}/cmake/Info.plist.in" "${_kadrel_info_plist}" @ONLY)
# The extension connects to the host named after this build's bundle
# identifier; the bundled config.js says so in place of the source's default.
set(_kadrel_extension_config "${PROJECT_BINARY_DIR}/generated/extension/config.js")
file(CONFIGURE OUTPUT "${_kadrel_extension_config}" CONTENT [[
// Written by the build: the native-messaging host this bundle's extension
// connects to, named after the application's bundle identifier.
globalThis.KadrelConfig = Object.freeze({ hostName: "@KADREL_BUNDLE_IDENTIFIER@" });
]] @ONLY)

# What the extension ships: its tests and tooling (package.json, ESLint) stay
# out, and config.js comes from the build.
set(_kadrel_extension_files manifest.json extension-id.txt worker.js engine.js)
list(TRANSFORM _kadrel_extension_files PREPEND "${PROJECT_SOURCE_DIR}/extension/"
     OUTPUT_VARIABLE _kadrel_extension_paths)
list(JOIN _kadrel_extension_files "," _kadrel_extension_names)

set(_kadrel_bundle_stamp "${PROJECT_BINARY_DIR}/Kadrel.app.stamp")
add_custom_command(
  OUTPUT "${_kadrel_bundle_stamp}"
  COMMAND "${CMAKE_COMMAND}" -D "BUNDLE=${KADREL_BUNDLE_DIR}" -D "INFO_PLIST=${_kadrel_info_plist}"
          -D "HOST=$<TARGET_FILE:KadrelChromeHost>" -D "EXTENSION=${PROJECT_SOURCE_DIR}/extension"
          -D "EXTENSION_FILES=${_kadrel_extension_names}" -D "EXTENSION_CONFIG=${_kadrel_extension_config}"
          -P "${PROJECT_SOURCE_DIR}/cmake/KadrelBundleAssemble.cmake"
  COMMAND "${CMAKE_COMMAND}" -E touch "${_kadrel_bundle_stamp}"
  DEPENDS KadrelChromeHost "${_kadrel_info_plist}" "${_kadrel_extension_config}"
          "${PROJECT_SOURCE_DIR}/cmake/KadrelBundleAssemble.cmake"
          ${_kadrel_extension_paths}
  COMMENT "Assembling Kadrel.app"
  VERBATIM)
add_custom_target(KadrelBundle ALL DEPENDS "${_kadrel_bundle_stamp}")

# Everything that installs from the bundle finds it through KADREL_BUNDLE_DIR.
foreach(_target IN ITEMS KadrelCoreTests KadrelDesktopCliTests kadrel_desktop_browser_integration_tests)
  if(TARGET ${_target})
    add_dependencies(${_target} KadrelBundle)
    target_compile_definitions(${_target} PRIVATE KADREL_BUNDLE_DIR="${KADREL_BUNDLE_DIR}")
  endif()
endforeach()
