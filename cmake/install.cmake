# Install rules: the program (component "program") and the library for
# other projects (component "development"): its header, the static
# library, a CMake package (find_package(exhibgen) then exhibgen::exhibgen)
# and a pkg-config file.
# Libraries go to Debian's multiarch folder (lib/x86_64-linux-gnu) under
# every prefix, as the Debian package has them; CMake and pkg-config look
# there.
if(CMAKE_LIBRARY_ARCHITECTURE AND NOT WIN32)
  set(CMAKE_INSTALL_LIBDIR lib/${CMAKE_LIBRARY_ARCHITECTURE} CACHE PATH "Object code libraries")
endif()
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

install(TARGETS exhibgen RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT program)

set(EXHIBGEN_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/exhibgen)
install(TARGETS exhibgen_library EXPORT exhibgenTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/exhibgen
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT development)
install(EXPORT exhibgenTargets NAMESPACE exhibgen:: DESTINATION ${EXHIBGEN_CMAKE_DIR}
  COMPONENT development)

configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/exhibgenConfig.cmake.in
  ${PROJECT_BINARY_DIR}/exhibgenConfig.cmake INSTALL_DESTINATION ${EXHIBGEN_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/exhibgenConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/exhibgenConfig.cmake
  ${PROJECT_BINARY_DIR}/exhibgenConfigVersion.cmake
  DESTINATION ${EXHIBGEN_CMAKE_DIR} COMPONENT development)

# pkg-config paths relative to the file itself, so the prefix can move.
file(RELATIVE_PATH EXHIBGEN_PC_TO_PREFIX /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
configure_file(${PROJECT_SOURCE_DIR}/cmake/exhibgen.pc.in ${PROJECT_BINARY_DIR}/exhibgen.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/exhibgen.pc
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT development)
