# The Debian packages made from the installed files by one cpack run
# (scripts/package-check.sh builds them, checks them with lintian, installs
# and removes them). Included by the root CMakeLists.txt after the install
# rules of cmake/install.cmake.
#
# Every install rule names a component, and each component is one package:
#   program      exhibgen          the program, its manual page, the README
#   library      libexhibgen1      the shared library libexhibgen.so.1 (the
#                                  package is named after its SONAME)
#   development  libexhibgen-dev   headers, the static library, the link
#                                  libexhibgen.so, the CMake package and the
#                                  pkg-config file; it depends on exactly
#                                  its version of libexhibgen1
#   python       python3-exhibgen  the Python module and exhibgen-tools
# A component is packaged once it has an install rule anywhere in the
# project: the packages are set up when the root directory is done. Each
# package gets /usr/share/doc/PACKAGE/copyright (Debian's machine-readable
# format, from LICENSE) and changelog.gz (packaging/debian/changelog).
#
# The program is linked statically on purpose (EXHIBGEN_STATIC, on by
# default): a run then takes about 650 KB of resident memory against
# 1.2 MB when linked dynamically, and the target is under 1 MB (see
# bench/run.sh). The package ships that build with a lintian override for
# the static-binary tag, which states the reason. The price is that a fix
# to the C or C++ library reaches the program only when it is rebuilt.
include(GNUInstallDirs)

set(EXHIBGEN_PACKAGE_CONTACT "exhibgen developers <exhibgen@users.invalid>")
set(EXHIBGEN_PACKAGE_COMPONENTS program library development python)
set(EXHIBGEN_DEBIAN_DIR ${PROJECT_SOURCE_DIR}/packaging/debian)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME exhibgen)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "exhibgen developers")
set(CPACK_PACKAGE_CONTACT "${EXHIBGEN_PACKAGE_CONTACT}")
# Each package has its own first line of description below; CPack would
# put this summary before every one of them.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SOURCE exhibgen)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${EXHIBGEN_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)

set(CPACK_DEBIAN_PROGRAM_PACKAGE_NAME exhibgen)
set(CPACK_DEBIAN_PROGRAM_PACKAGE_SECTION science)
# The run-time dependencies (none for the static program) come from
# dpkg-shlibdeps, in Debian's dpkg-dev.
set(CPACK_DEBIAN_PROGRAM_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PROGRAM_DESCRIPTION "${PROJECT_DESCRIPTION}
exhibgen FILE SEED N draws, from the seed, a matrix of times for N
exhibitions and a symmetric matrix of times between them and a shared
start point, and writes them as text to FILE. The same arguments always
give the same file, byte for byte.")

# The shared library as Debian ships one: a package named after the
# SONAME, with a shlibs file (for dpkg-shlibdeps of the programs linked
# with it) and the ldconfig trigger in its control files (written below),
# and its own run-time dependencies from dpkg-shlibdeps.
set(EXHIBGEN_LIBRARY_PACKAGE libexhibgen${PROJECT_VERSION_MAJOR})
set(CPACK_DEBIAN_LIBRARY_PACKAGE_NAME ${EXHIBGEN_LIBRARY_PACKAGE})
set(CPACK_DEBIAN_LIBRARY_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_LIBRARY_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_LIBRARY_DESCRIPTION "Reproducible exhibition-scheduling instances - shared library
The instance generator of exhibgen as a shared library with a C interface
and a C++ one, for programs in C, C++ and every language that calls C
(Julia, R, Rust, Fortran, Python's ctypes) that make the same instances
in memory.")

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libexhibgen-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
if(TARGET exhibgen_shared)
  set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "${EXHIBGEN_LIBRARY_PACKAGE} (= ${PROJECT_VERSION})")
endif()
set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION "Reproducible exhibition-scheduling instances - development files
The instance generator of exhibgen as a C and C++ library, for programs
that make the same instances in memory: the headers, the static library,
the link to the shared library, and the files that CMake's find_package
and pkg-config read.")

set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME python3-exhibgen)
set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
# The interpreter range is set with the packages below, once the module's
# Python version is known; the extension module's libraries are added by
# dpkg-shlibdeps. tqdm only draws the progress bar of batch.
set(CPACK_DEBIAN_PYTHON_PACKAGE_RECOMMENDS "python3-tqdm")
set(CPACK_DEBIAN_PYTHON_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PYTHON_DESCRIPTION "Reproducible exhibition-scheduling instances - Python 3 module
The instance generator of exhibgen for Python 3, with instances handed
out as numpy arrays, and the command exhibgen-tools.")

# The files that every package carries in /usr/share/doc/PACKAGE. They
# are Debian's, so a plain 'cmake --install' leaves them out; cpack
# installs each component on its own and takes them.
if(NOT WIN32)
  # The licence paragraph of the copyright file: the permission text of
  # LICENSE, each line indented by one blank, an empty line as " .".
  file(READ ${PROJECT_SOURCE_DIR}/LICENSE exhibgen_license)
  if(NOT exhibgen_license MATCHES "\nCopyright \\(c\\) ([^\n]+)\n(.*)$")
    message(FATAL_ERROR "LICENSE has no line 'Copyright (c) YEAR HOLDER'")
  endif()
  set(EXHIBGEN_COPYRIGHT "${CMAKE_MATCH_1}")
  string(STRIP "${CMAKE_MATCH_2}" exhibgen_license)
  string(REPLACE "\n\n" "\n.\n" exhibgen_license "${exhibgen_license}")
  string(REPLACE "\n" "\n " EXHIBGEN_LICENSE_TEXT " ${exhibgen_license}")
  set(EXHIBGEN_CONTACT "${EXHIBGEN_PACKAGE_CONTACT}")
  configure_file(${EXHIBGEN_DEBIAN_DIR}/copyright.in ${PROJECT_BINARY_DIR}/debian/copyright @ONLY)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)

  # The changelog's latest entry is the version being packaged
  # (package-check.sh compares them).
  exhibgen_gzip(exhibgen_debian_changelog ${EXHIBGEN_DEBIAN_DIR}/changelog
    ${PROJECT_BINARY_DIR}/debian/changelog.gz)

  # libexhibgen1's control files. CPack of CMake 3.25 makes neither (its
  # shlibs option holds for every package at once) but writes a postinst
  # and a postrm that call ldconfig, which the package's override
  # explains.
  if(TARGET exhibgen_shared)
    set(control ${PROJECT_BINARY_DIR}/debian/${EXHIBGEN_LIBRARY_PACKAGE})
    file(WRITE ${control}/shlibs
      "libexhibgen ${PROJECT_VERSION_MAJOR} ${EXHIBGEN_LIBRARY_PACKAGE} (>= ${PROJECT_VERSION})\n")
    file(WRITE ${control}/triggers "activate-noawait ldconfig\n")
    set(CPACK_DEBIAN_LIBRARY_PACKAGE_CONTROL_EXTRA ${control}/shlibs ${control}/triggers)
    set(CPACK_DEBIAN_LIBRARY_PACKAGE_CONTROL_STRICT_PERMISSION ON)
    install(FILES ${EXHIBGEN_DEBIAN_DIR}/libexhibgen.lintian-overrides
      DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides
      RENAME ${EXHIBGEN_LIBRARY_PACKAGE} COMPONENT library EXCLUDE_FROM_ALL)
  endif()

  if(EXHIBGEN_STATIC)
    install(FILES ${EXHIBGEN_DEBIAN_DIR}/exhibgen.lintian-overrides
      DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides RENAME exhibgen
      COMPONENT program EXCLUDE_FROM_ALL)
  endif()
endif()

# Run when the root directory is done, so that it sees the install rules
# of every component.
function(exhibgen_set_up_packages)
  get_cmake_property(installed COMPONENTS)
  list(JOIN EXHIBGEN_PACKAGE_COMPONENTS ", " known)
  foreach(component IN LISTS installed)
    if(NOT component IN_LIST EXHIBGEN_PACKAGE_COMPONENTS)
      message(FATAL_ERROR "Install rules of component '${component}' belong to no package: "
        "give them COMPONENT and one of ${known} (cmake/packaging.cmake)")
    endif()
  endforeach()

  if(EXHIBGEN_PYTHON_VERSION)
    string(REPLACE "." ";" version "${EXHIBGEN_PYTHON_VERSION}")
    list(GET version 0 major)
    list(GET version 1 minor)
    math(EXPR next_minor "${minor} + 1")
    set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS
      "python3 (>= ${major}.${minor}), python3 (<< ${major}.${next_minor}), python3-numpy")
  endif()

  set(CPACK_COMPONENTS_ALL)
  foreach(component IN LISTS EXHIBGEN_PACKAGE_COMPONENTS)
    if(NOT component IN_LIST installed)
      continue()
    endif()
    list(APPEND CPACK_COMPONENTS_ALL ${component})
    if(WIN32)
      continue()
    endif()
    string(TOUPPER ${component} upper)
    set(package ${CPACK_DEBIAN_${upper}_PACKAGE_NAME})
    install(FILES ${PROJECT_BINARY_DIR}/debian/copyright ${PROJECT_BINARY_DIR}/debian/changelog.gz
      DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package}
      COMPONENT ${component} EXCLUDE_FROM_ALL)
  endforeach()
  include(CPack)
endfunction()
cmake_language(DEFER CALL exhibgen_set_up_packages)
