# Install rules and the exported package: find_package(Kadrel) gives
# Kadrel::KadrelCore and Kadrel::KadrelIPC.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

install(TARGETS KadrelCore KadrelIPC kadrel_options
        EXPORT KadrelTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
        INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(TARGETS KadrelChromeHost RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY KadrelCore/include/ KadrelIPC/include/ "${KADREL_GENERATED_INCLUDE_DIR}/"
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

install(EXPORT KadrelTargets NAMESPACE Kadrel:: DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Kadrel)
configure_package_config_file(cmake/KadrelConfig.cmake.in
  "${PROJECT_BINARY_DIR}/KadrelConfig.cmake"
  INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Kadrel)
write_basic_package_version_file("${PROJECT_BINARY_DIR}/KadrelConfigVersion.cmake"
  COMPATIBILITY SameMinorVersion)
install(FILES "${PROJECT_BINARY_DIR}/KadrelConfig.cmake" "${PROJECT_BINARY_DIR}/KadrelConfigVersion.cmake"
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Kadrel)
