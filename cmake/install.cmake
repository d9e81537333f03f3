# Install rules: the program with its manual page and the project's
# documents (component "program"); the shared library libexhibgen.so.MAJOR
# with its SONAME link, or exhibgen.dll (component "library"); and what
# other projects build with (component "development"): the headers, the
# static library, the shared library's development link libexhibgen.so
# (the import library on Windows), a CMake package (find_package(exhibgen)
# then exhibgen::exhibgen, or exhibgen::exhibgen_shared) and a pkg-config
# file. The Python package adds component "python" (python/CMakeLists.txt).
# Built as the library alone (EXHIBGEN_PROGRAM off), only the library's
# rules are made.
# Libraries go to Debian's multiarch folder (lib/x86_64-linux-gnu) under
# every prefix, as the Debian package has them; CMake and pkg-config look
# there.
if(CMAKE_LIBRARY_ARCHITECTURE AND NOT WIN32)
  set(CMAKE_INSTALL_LIBDIR lib/${CMAKE_LIBRARY_ARCHITECTURE} CACHE PATH "Object code libraries")
endif()
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

if(NOT WIN32)
  find_program(EXHIBGEN_GZIP gzip REQUIRED)
endif()

# exhibgen_gzip(TARGET SOURCE OUTPUT): compresses SOURCE into OUTPUT as
# part of the build, as Debian has manual pages and changelogs. -n keeps
# the name and time out of the file, so the same source always gives the
# same bytes.
function(exhibgen_gzip target source output)
  get_filename_component(directory ${output} DIRECTORY)
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${directory}
    COMMAND ${EXHIBGEN_GZIP} -9 -n -c ${source} > ${output}
    DEPENDS ${source}
    COMMENT "Compressing ${source}"
    VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${output})
endfunction()

# exhibgen_install_man_page(PAGE COMPONENT): installs the manual page PAGE,
# a file NAME.SECTION, compressed. The build target is NAME_man_page.
function(exhibgen_install_man_page page component)
  if(WIN32)
    return()
  endif()
  get_filename_component(file_name ${page} NAME)
  get_filename_component(name ${page} NAME_WLE)
  get_filename_component(section ${page} LAST_EXT)
  string(SUBSTRING ${section} 1 -1 section)
  set(compressed ${PROJECT_BINARY_DIR}/man/${file_name}.gz)
  exhibgen_gzip(${name}_man_page ${page} ${compressed})
  install(FILES ${compressed} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section}
    COMPONENT ${component})
endfunction()

if(EXHIBGEN_PROGRAM)
  install(TARGETS exhibgen RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT program)
  exhibgen_install_man_page(${PROJECT_SOURCE_DIR}/man/exhibgen.1 program)

  # Every document, in share/doc/exhibgen as in the source tree, so that
  # their links to one another hold: README.md and LICENSE, and docs/ with
  # whatever it holds.
  install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE
    DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT program)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs DESTINATION ${CMAKE_INSTALL_DOCDIR}
    COMPONENT program)
endif()

set(EXHIBGEN_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/exhibgen)
set(exhibgen_libraries exhibgen_library)
if(TARGET exhibgen_shared)
  list(APPEND exhibgen_libraries exhibgen_shared)
endif()
install(TARGETS ${exhibgen_libraries} EXPORT exhibgenTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT library NAMELINK_COMPONENT development
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT library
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
