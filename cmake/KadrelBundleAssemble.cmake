# Run by the KadrelBundle target (cmake -P) to lay out the application bundle
# afresh, so that files deleted from the extension leave the bundle too.
# Inputs: BUNDLE, INFO_PLIST, HOST, EXTENSION (the source folder),
# EXTENSION_FILES (comma-separated names in it), EXTENSION_CONFIG (the
# build's config.js).
set(_extension "${BUNDLE}/Contents/Resources/ChromeExtension")
file(REMOVE_RECURSE "${BUNDLE}")
file(MAKE_DIRECTORY "${BUNDLE}/Contents/MacOS" "${_extension}")
file(COPY_FILE "${INFO_PLIST}" "${BUNDLE}/Contents/Info.plist")
file(COPY "${HOST}" DESTINATION "${BUNDLE}/Contents/MacOS" USE_SOURCE_PERMISSIONS)
string(REPLACE "," ";" _names "${EXTENSION_FILES}")
foreach(_name IN LISTS _names)
  file(COPY_FILE "${EXTENSION}/${_name}" "${_extension}/${_name}")
endforeach()
file(COPY_FILE "${EXTENSION_CONFIG}" "${_extension}/config.js")
