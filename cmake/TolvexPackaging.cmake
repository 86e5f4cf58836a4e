# Documentation install rules and the Debian packages (CPack).
#
# Components (each program joins with one line in its own CMakeLists.txt,
# install(TARGETS NAME RUNTIME COMPONENT programs)):
#   runtime      libTolvex.so.N / Tolvex.dll               Debian: libtolvexN
#   development  headers, import libraries, Tolvex.def,    Debian: libtolvex-dev
#                CMake package, tolvex.pc, README, API
#   programs     simulator, panel, command-line tool,      Debian: tolvex-tools
#                their manual pages, tolvex's completion
#
# TOLVEX_DEBIAN_PACKAGE=ON (scripts/package.sh): the documentation goes where
# Debian wants it, a copyright and changelog.Debian.gz in every package.
include_guard(GLOBAL)
include(GNUInstallDirs)

option(TOLVEX_DEBIAN_PACKAGE "Lay out the documentation for the Debian packages" OFF)
set(TOLVEX_PACKAGE_COMPONENTS runtime development programs)
set(TOLVEX_MAINTAINER "Tolvex developers <tolvex@example.org>")
set(TOLVEX_DEBIAN_RELEASE 1)
set(TOLVEX_DEBIAN_VERSION ${TOLVEX_VERSION}-${TOLVEX_DEBIAN_RELEASE})
set(TOLVEX_DEBIAN_NAME_runtime libtolvex${TOLVEX_VERSION_MAJOR})
set(TOLVEX_DEBIAN_NAME_development libtolvex-dev)
set(TOLVEX_DEBIAN_NAME_programs tolvex-tools)

# The front page in English and in Japanese (the zip's README.txt points at
# README.ja.md) and the API reference.
set(TOLVEX_USER_DOCS ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/README.ja.md ${PROJECT_SOURCE_DIR}/docs/api.md)

if(NOT TOLVEX_DEBIAN_PACKAGE)
  install(FILES ${TOLVEX_USER_DOCS} ${PROJECT_SOURCE_DIR}/LICENSE
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/Tolvex COMPONENT development)
  if(WIN32)
    # The zip's top folder: what a Windows user reads first.
    install(FILES ${PROJECT_SOURCE_DIR}/packaging/windows/README.txt DESTINATION . COMPONENT development)
    install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION . RENAME LICENSE.txt COMPONENT development)
  endif()
else()
  # copyright (DEP-5, the licence text as its paragraph) and changelog.Debian.gz.
  file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE licenseLines)
  list(REMOVE_AT licenseLines 0 1 2 3)  # title and copyright line: in the header above
  set(TOLVEX_LICENSE_PARAGRAPH "")
  foreach(line IN LISTS licenseLines)
    if(line STREQUAL "")
      string(APPEND TOLVEX_LICENSE_PARAGRAPH " .\n")
    else()
      string(APPEND TOLVEX_LICENSE_PARAGRAPH " ${line}\n")
    endif()
  endforeach()
  string(REGEX REPLACE "\n$" "" TOLVEX_LICENSE_PARAGRAPH "${TOLVEX_LICENSE_PARAGRAPH}")
  if(DEFINED ENV{SOURCE_DATE_EPOCH})
    string(TIMESTAMP TOLVEX_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
  else()
    string(TIMESTAMP TOLVEX_CHANGELOG_DATE "%a, %d %b %Y 00:00:00 +0000" UTC)
  endif()
  set(debianDir ${PROJECT_BINARY_DIR}/debian-docs)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/debian/copyright.in ${debianDir}/copyright @ONLY)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/debian/changelog.in ${debianDir}/changelog @ONLY)
  find_program(TOLVEX_GZIP gzip REQUIRED)
  execute_process(COMMAND ${TOLVEX_GZIP} -9nc ${debianDir}/changelog
    OUTPUT_FILE ${debianDir}/changelog.Debian.gz COMMAND_ERROR_IS_FATAL ANY)
  foreach(component IN LISTS TOLVEX_PACKAGE_COMPONENTS)
    set(PACKAGE ${TOLVEX_DEBIAN_NAME_${component}})
    install(FILES ${debianDir}/copyright ${debianDir}/changelog.Debian.gz
      DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${PACKAGE} COMPONENT ${component})
    # The lintian tags left on purpose (docs/packaging.md).
    configure_file(${PROJECT_SOURCE_DIR}/packaging/debian/${component}.lintian-overrides.in
      ${debianDir}/${component}/${PACKAGE} @ONLY)
    install(FILES ${debianDir}/${component}/${PACKAGE}
      DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides COMPONENT ${component})
  endforeach()
  install(FILES ${TOLVEX_USER_DOCS}
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${TOLVEX_DEBIAN_NAME_development} COMPONENT development)
endif()

# ---- CPack: the Debian packages ----------------------------------------------
set(CPACK_PACKAGE_NAME tolvex)
set(CPACK_PACKAGE_VENDOR "the Tolvex developers")
set(CPACK_PACKAGE_CONTACT "${TOLVEX_MAINTAINER}")
set(CPACK_PACKAGE_VERSION ${TOLVEX_VERSION})
set(CPACK_GENERATOR DEB)
set(CPACK_STRIP_FILES ON)
set(CPACK_COMPONENTS_ALL ${TOLVEX_PACKAGE_COMPONENTS})
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_VERSION ${TOLVEX_VERSION})
set(CPACK_DEBIAN_PACKAGE_RELEASE ${TOLVEX_DEBIAN_RELEASE})
set(CPACK_DEBIAN_PACKAGE_SOURCE tolvex)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# A program that links libTolvex.so.N: dpkg-shlibdeps runs in the package's
# staging folder and finds the library in the runtime package's one beside it.
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS "../runtime${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}")
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
# The panel loads the library by name at run time: shlibdeps cannot see it.
set(CPACK_COMPONENT_DEVELOPMENT_DEPENDS runtime)
set(CPACK_COMPONENT_PROGRAMS_DEPENDS runtime)

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME ${TOLVEX_DEBIAN_NAME_runtime})
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_MULTIARCH same)
# The ldconfig trigger in place of CPack's ldconfig calls in postinst and
# postrm: CPack writes neither script when CONTROL_EXTRA names one, and adds
# no file that does not exist.
# The symbols file lists every function the headers declare.
include(${CMAKE_CURRENT_LIST_DIR}/TolvexExportTable.cmake)
tolvex_header_functions(${PROJECT_SOURCE_DIR}/library/include/tolvex_ext.h _tolvex_declarations)
tolvex_names("${_tolvex_declarations}" _tolvex_declarations)
set(_tolvex_symbols "libTolvex.so.${TOLVEX_VERSION_MAJOR} ${TOLVEX_DEBIAN_NAME_runtime} #MINVER#\n* Build-Depends-Package: ${TOLVEX_DEBIAN_NAME_development}\n")
list(SORT _tolvex_declarations)
foreach(_tolvex_name IN LISTS _tolvex_declarations)
  string(APPEND _tolvex_symbols " ${_tolvex_name}@Base ${TOLVEX_VERSION}\n")
endforeach()
file(WRITE ${PROJECT_BINARY_DIR}/debian-docs/symbols "${_tolvex_symbols}")
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/packaging/debian/triggers
  ${PROJECT_BINARY_DIR}/debian-docs/symbols
  ${PROJECT_BINARY_DIR}/debian-docs/none/postinst ${PROJECT_BINARY_DIR}/debian-docs/none/postrm)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_COMPONENT_RUNTIME_DESCRIPTION
  "Ethernet measurement and control boards - shared library
Tolvex drives small Ethernet-attached boards: digital I/O ports, an
eight-channel AD converter, a four-channel DA converter and the pins of
the boards' network module. Every call is one complete exchange with a
board and returns a result code.
.
This package contains the shared library.")

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME ${TOLVEX_DEBIAN_NAME_development})
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_MULTIARCH same)
set(CPACK_COMPONENT_DEVELOPMENT_DESCRIPTION
  "Ethernet measurement and control boards - development files
Tolvex drives small Ethernet-attached boards: digital I/O ports, an
eight-channel AD converter, a four-channel DA converter and the pins of
the boards' network module.
.
This package contains the C header, the CMake package (find_package(Tolvex)),
the pkg-config file tolvex.pc and the API reference.")

set(CPACK_DEBIAN_PROGRAMS_PACKAGE_NAME ${TOLVEX_DEBIAN_NAME_programs})
set(CPACK_DEBIAN_PROGRAMS_PACKAGE_SECTION electronics)
set(CPACK_COMPONENT_PROGRAMS_DESCRIPTION
  "Ethernet measurement and control boards - programs
Tolvex drives small Ethernet-attached boards: digital I/O ports, an
eight-channel AD converter, a four-channel DA converter and the pins of
the boards' network module.
.
This package contains the programs built with the library: the board
simulator tolvex-sim, the test panel Veltrix_v3 (when built) and the
other tools of the project.")

include(CPack)
