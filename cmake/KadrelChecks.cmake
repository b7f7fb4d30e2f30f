# Checks of the source tree that run with the unit tests.
add_test(NAME LayerCheck COMMAND "${CMAKE_COMMAND}" -D "ROOT=${PROJECT_SOURCE_DIR}"
                                 -P "${PROJECT_SOURCE_DIR}/cmake/KadrelCheckLayers.cmake")
