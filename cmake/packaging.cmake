# Installation of the manual page and the README, and the Debian package
# made from the installed files with cpack (scripts/package-check.sh builds,
# installs and checks it). Included by the root CMakeLists.txt after the
# exhibgen target and its install rule.
include(GNUInstallDirs)

if(NOT WIN32)
  # Manual pages are installed compressed, as Debian has them.
  find_program(EXHIBGEN_GZIP gzip REQUIRED)
  set(EXHIBGEN_MAN_PAGE ${PROJECT_SOURCE_DIR}/man/exhibgen.1)
  set(EXHIBGEN_MAN_PAGE_GZ ${PROJECT_BINARY_DIR}/man/exhibgen.1.gz)
  add_custom_command(OUTPUT ${EXHIBGEN_MAN_PAGE_GZ}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
    COMMAND ${EXHIBGEN_GZIP} -9 -n -c ${EXHIBGEN_MAN_PAGE} > ${EXHIBGEN_MAN_PAGE_GZ}
    DEPENDS ${EXHIBGEN_MAN_PAGE}
    COMMENT "Compressing the manual page"
    VERBATIM)
  add_custom_target(exhibgen_man_page ALL DEPENDS ${EXHIBGEN_MAN_PAGE_GZ})
  install(FILES ${EXHIBGEN_MAN_PAGE_GZ} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

if(EXISTS ${PROJECT_SOURCE_DIR}/README.md)
  install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME exhibgen)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "exhibgen developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "exhibgen developers <exhibgen@users.invalid>")
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_PACKAGE_DESCRIPTION "exhibgen FILE SEED N draws, from the seed, a matrix of times for N
exhibitions and a symmetric matrix of times between them and a shared
start point, and writes them as text to FILE. The same arguments always
give the same file, byte for byte.")
# The run-time dependencies (none for a statically linked program) come
# from dpkg-shlibdeps, in Debian's dpkg-dev.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
