# What every Windows test folder (tests/windows*) can use; included by
# tests/CMakeLists.txt before the folders, in the Linux and the Windows builds.
#
#   fixture windows_simulators   native simulators on loopback (simulators.sh)
#   fixture windows_wine         a fresh Wine prefix, build/<preset>/wine (Windows build)
#   tolvex_windows_program(NAME SOURCES...)   a Windows program that carries its runtime
#   tolvex_simulator_test(NAME COMMAND...)    COMMAND with the simulators in its environment
#   tolvex_namespace_tests(PREFIX SIM COMMAND...)  COMMAND in the namespace lab
#   tolvex_wine_tests(TEST...)    the tests run in the fixture's Wine prefix
#
# In a Windows build, COMMAND runs a Windows program through
# ${CMAKE_CROSSCOMPILING_EMULATOR}; add_test(NAME x COMMAND target) adds it itself.
set(tolvex_windows_tests ${CMAKE_CURRENT_LIST_DIR})
set(tolvex_sims ${CMAKE_BINARY_DIR}/tests/simulators)

# TOLVEX_HOST_SIM: the native tolvex-sim of this build. A Windows build makes
# one beside itself (build/<preset>/host), with the native test programs that
# drive Windows ones.
if(WIN32)
  include(ExternalProject)
  ExternalProject_Add(host_simulator
    SOURCE_DIR ${PROJECT_SOURCE_DIR}
    BINARY_DIR ${CMAKE_BINARY_DIR}/host
    CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release -DTOLVEX_BUILD_TESTS=ON
               -DTOLVEX_WARNINGS_AS_ERRORS=${TOLVEX_WARNINGS_AS_ERRORS}
    # Native programs that drive Windows ones: the simulator, the tool's
    # table, the boards of the Win32 panel's table.
    BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> --target tolvex-sim tool_tests panel_wine_tests
    INSTALL_COMMAND ""
    BUILD_ALWAYS ON)
  set(TOLVEX_HOST_SIM ${CMAKE_BINARY_DIR}/host/sim/tolvex-sim)
elseif(TARGET tolvex-sim)
  set(TOLVEX_HOST_SIM $<TARGET_FILE:tolvex-sim>)
endif()

# The simulators, started before the first test that names the fixture and
# stopped after the last.
if(TOLVEX_HOST_SIM)
  add_test(NAME windows.simulators_start
    COMMAND bash ${tolvex_windows_tests}/simulators.sh start ${tolvex_sims} ${TOLVEX_HOST_SIM})
  add_test(NAME windows.simulators_stop COMMAND bash ${tolvex_windows_tests}/simulators.sh stop ${tolvex_sims})
  set_tests_properties(windows.simulators_start PROPERTIES FIXTURES_SETUP windows_simulators)
  set_tests_properties(windows.simulators_stop PROPERTIES FIXTURES_CLEANUP windows_simulators)
endif()

# One such test at a time: they count what the simulators logged since they
# started, so a test that must come first says so with DEPENDS.
function(tolvex_simulator_test name)
  add_test(NAME ${name} COMMAND bash ${tolvex_windows_tests}/simulators.sh run ${tolvex_sims} ${ARGN})
  set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED windows_simulators
    RESOURCE_LOCK windows_simulators TIMEOUT 300)
endfunction()

# PREFIXnamespace: COMMAND in the lab of scripts/netns-run.sh (two networks,
# the first with a module that never answers discovery and the extra address
# 10.201.1.50, the second with module 02-10-20-30-40-02); PREFIXinterface_limit:
# its InterfaceLimit test in a namespace of interface_limit.sh. Root only:
# exit 77, skipped, otherwise.
function(tolvex_namespace_tests prefix sim)
  add_test(NAME ${prefix}namespace
    COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/netns-run.sh --networks 2 --sim ${sim}
            --sim-args 1 --module-silent --sim-args 2 "--pins-value 85 --pins-status 7"
            --address 1 10.201.1.50 -- ${ARGN})
  add_test(NAME ${prefix}interface_limit COMMAND bash ${tolvex_windows_tests}/interface_limit.sh ${ARGN})
  set_tests_properties(${prefix}namespace ${prefix}interface_limit PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300)
endfunction()

if(NOT WIN32)
  return()
endif()

if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
  message(WARNING "no Wine found: the Windows tests are built but cannot run")
endif()

# A fresh Wine prefix for every run, its wineserver ended after the last test.
add_test(NAME windows.wine_prefix COMMAND bash ${tolvex_windows_tests}/wine_prefix.sh create)
add_test(NAME windows.wine_stop COMMAND bash ${tolvex_windows_tests}/wine_prefix.sh stop)
set_tests_properties(windows.wine_prefix PROPERTIES FIXTURES_SETUP windows_wine
  ENVIRONMENT "${TOLVEX_WINE_ENVIRONMENT}" TIMEOUT 120)
set_tests_properties(windows.wine_stop PROPERTIES FIXTURES_CLEANUP windows_wine
  ENVIRONMENT "${TOLVEX_WINE_ENVIRONMENT}")

function(tolvex_wine_tests)
  set_property(TEST ${ARGN} APPEND PROPERTY FIXTURES_REQUIRED windows_wine)
endfunction()

# Programs carry their runtime: nothing to copy next to them under Wine.
function(tolvex_windows_program name)
  add_executable(${name} ${ARGN})
  target_link_options(${name} PRIVATE -static -static-libgcc -static-libstdc++)
endfunction()
