# The library's version, read from the one file that holds it: VERSION at the
# top of the tree, "MAJOR.MINOR.REVISION.BUILD" (REVISION one letter or digit,
# BUILD two digits, as in "3.97.F.02"). Sets:
#   TOLVEX_VERSION          3.97.F.02   packages, pkg-config, the DLL's FileVersion text
#   TOLVEX_VERSION_MAJOR    3           SONAME, Debian runtime package name
#   TOLVEX_VERSION_MINOR    97
#   TOLVEX_VERSION_NUMERIC  3.97.15.2   CMake's project and package version, the
#                                       DLL's numeric FILEVERSION (revision as a
#                                       base-36 digit: 0-9, A=10 ... Z=35)
#   TOLVEX_VERSION_TEXT     the text En_Get_Dll_Version hands out
include_guard(GLOBAL)

get_filename_component(_tolvex_root ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)
file(STRINGS ${_tolvex_root}/VERSION TOLVEX_VERSION LIMIT_COUNT 1)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_tolvex_root}/VERSION)
if(NOT TOLVEX_VERSION MATCHES "^([0-9]+)\\.([0-9]+)\\.([0-9A-Z])\\.([0-9][0-9])$")
  message(FATAL_ERROR "VERSION: \"${TOLVEX_VERSION}\" is not MAJOR.MINOR.REVISION.BUILD (3.97.F.02)")
endif()
set(TOLVEX_VERSION_MAJOR ${CMAKE_MATCH_1})
set(TOLVEX_VERSION_MINOR ${CMAKE_MATCH_2})
set(_tolvex_revision ${CMAKE_MATCH_3})
math(EXPR TOLVEX_VERSION_BUILD "${CMAKE_MATCH_4}")  # "02" -> 2
string(FIND "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ" "${_tolvex_revision}" TOLVEX_VERSION_REVISION)
set(TOLVEX_VERSION_NUMERIC
  "${TOLVEX_VERSION_MAJOR}.${TOLVEX_VERSION_MINOR}.${TOLVEX_VERSION_REVISION}.${TOLVEX_VERSION_BUILD}")
set(TOLVEX_VERSION_TEXT "Tolvex.dll Rev. ${TOLVEX_VERSION}")

# tolvex_version_header(TARGET): tolvex_version.h (the version as C macros)
# for the sources of TARGET.
function(tolvex_version_header target)
  configure_file(${_tolvex_root}/library/src/version.h.in
    ${CMAKE_CURRENT_BINARY_DIR}/tolvex_version/tolvex_version.h @ONLY)
  target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/tolvex_version)
endfunction()
