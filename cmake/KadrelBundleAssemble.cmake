# Run by the KadrelBundle target (cmake -P) to lay out the application bundle
# afresh, so that files deleted from extension/ leave the bundle too.
# Inputs: BUNDLE, INFO_PLIST, HOST, EXTENSION.
file(REMOVE_RECURSE "${BUNDLE}")
file(MAKE_DIRECTORY "${BUNDLE}/Contents/MacOS" "${BUNDLE}/Contents/Resources/ChromeExtension")
file(COPY_FILE "${INFO_PLIST}" "${BUNDLE}/Contents/Info.plist")
file(COPY "${HOST}" DESTINATION "${BUNDLE}/Contents/MacOS" USE_SOURCE_PERMISSIONS)

# The extension's own tests and tooling stay out of the bundle.
file(GLOB _entries RELATIVE "${EXTENSION}" "${EXTENSION}/*")
foreach(_entry IN LISTS _entries)
  if(NOT _entry MATCHES "^(test|node_modules)$")
    file(COPY "${EXTENSION}/${_entry}" DESTINATION "${BUNDLE}/Contents/Resources/ChromeExtension"
         PATTERN "node_modules" EXCLUDE)
  endif()
endforeach()
