# Manual pages made at build time from each program's own help, installed
# with the programs (Debian: tolvex-tools, /usr/share/man/man1).
#
#   tolvex_help2man_page(TARGET SUMMARY [ENVIRONMENT VAR=VALUE...])
#     TARGET.1 by help2man from TARGET --help (the version is the project's).
#   tolvex_generated_manual_page(TARGET SCRIPT)
#     TARGET.1 written by `bash SCRIPT PROGRAM PAGE`.
#
# Native builds only: a cross build cannot run its programs. Without help2man
# the pages are left out (said at configure time); the Debian packages need
# them (TOLVEX_DEBIAN_PACKAGE).
include_guard(GLOBAL)

if(NOT CMAKE_CROSSCOMPILING AND NOT WIN32)
  if(TOLVEX_DEBIAN_PACKAGE)
    find_program(TOLVEX_HELP2MAN help2man REQUIRED)
  else()
    find_program(TOLVEX_HELP2MAN help2man)
  endif()
  find_program(TOLVEX_GZIP gzip REQUIRED)
  if(NOT TOLVEX_HELP2MAN)
    message(STATUS "help2man not found: no manual pages for tolvex-sim and Veltrix_v3")
  endif()
endif()

# The rule shared by both: PAGE.1 by the COMMAND that follows DEPENDS,
# compressed as Debian wants it.
function(_tolvex_manual_page_rule target depends)
  set(page ${CMAKE_CURRENT_BINARY_DIR}/manual/${target}.1)
  add_custom_command(OUTPUT ${page}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/manual
    ${ARGN}
    COMMAND ${TOLVEX_GZIP} -9nf ${page}
    DEPENDS ${target} ${depends}
    COMMENT "Manual page ${target}(1)"
    VERBATIM)
  add_custom_target(${target}_manual_page ALL DEPENDS ${page}.gz)
  include(GNUInstallDirs)  # here: its paths are set in the calling directory's scope
  install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT programs)
endfunction()

function(tolvex_help2man_page target summary)
  cmake_parse_arguments(ARG "" "" "ENVIRONMENT" ${ARGN})
  if(CMAKE_CROSSCOMPILING OR WIN32 OR NOT TOLVEX_HELP2MAN)
    return()
  endif()
  set(page ${CMAKE_CURRENT_BINARY_DIR}/manual/${target}.1)
  # By name on the PATH, so that the page shows the name and not the build path.
  _tolvex_manual_page_rule(${target} ""
    COMMAND ${CMAKE_COMMAND} -E env "PATH=$<TARGET_FILE_DIR:${target}>:$ENV{PATH}" LC_ALL=C.UTF-8 ${ARG_ENVIRONMENT}
            ${TOLVEX_HELP2MAN} --no-info --version-string=${TOLVEX_VERSION}
            --name=${summary} --output=${page} $<TARGET_FILE_NAME:${target}>)
endfunction()

function(tolvex_generated_manual_page target script)
  if(CMAKE_CROSSCOMPILING OR WIN32)
    return()
  endif()
  set(page ${CMAKE_CURRENT_BINARY_DIR}/manual/${target}.1)
  # The page is made again when the generator or a file beside it changes.
  get_filename_component(folder ${script} DIRECTORY)
  file(GLOB generator ${folder}/*)
  _tolvex_manual_page_rule(${target} "${generator}"
    COMMAND bash ${script} $<TARGET_FILE:${target}> ${page})
endfunction()
