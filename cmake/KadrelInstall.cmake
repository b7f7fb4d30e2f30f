# Install rules and the exported package: find_package(Kadrel) gives
# Kadrel::KadrelCore and Kadrel::KadrelIPC and nothing else (the internal
# layers are folded into KadrelCore).
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

install(TARGETS KadrelCore KadrelIPC
        EXPORT KadrelTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
        FILE_SET HEADERS DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
        FILE_SET generated DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(TARGETS KadrelChromeHost RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The bundle Chrome support is installed from: the host manifest names the
# host inside it, so it stays where `kadrel bridge install` finds it.
install(DIRECTORY "${KADREL_BUNDLE_DIR}" DESTINATION "${KADREL_INSTALL_BUNDLEDIR}" USE_SOURCE_PERMISSIONS)

set(KADREL_CONFIG_HAVE_WEBP OFF)
if(TARGET PkgConfig::Kadrel_WEBP)
  set(KADREL_CONFIG_HAVE_WEBP ON)
endif()
install(EXPORT KadrelTargets NAMESPACE Kadrel:: DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Kadrel)
configure_package_config_file(cmake/KadrelConfig.cmake.in
  "${PROJECT_BINARY_DIR}/KadrelConfig.cmake"
  INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Kadrel)
write_basic_package_version_file("${PROJECT_BINARY_DIR}/KadrelConfigVersion.cmake"
  COMPATIBILITY SameMinorVersion)
install(FILES "${PROJECT_BINARY_DIR}/KadrelConfig.cmake" "${PROJECT_BINARY_DIR}/KadrelConfigVersion.cmake"
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Kadrel)
