# Runs Veltrix_v3-demo.bat under Wine in a folder of its own, with the
# simulator and a stand-in for the panel beside it, on an address of its own
# (127.62.N.M). Passes when the stand-in got both demo inputs from the
# simulator and the batch file returned (so the simulator ended with the
# "panel") with the stand-in's status 0, and that a bad address or port is
# refused before the "panel" starts.
#   cmake -DBATCH=... -DSIMULATOR=... -DSTAND_IN=... -DWORK=... -DWINE=... -P check_demo_batch.cmake
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
configure_file(${BATCH} ${WORK}/Veltrix_v3-demo.bat COPYONLY)
configure_file(${SIMULATOR} ${WORK}/tolvex-sim.exe COPYONLY)
configure_file(${STAND_IN} ${WORK}/Veltrix_v3.exe COPYONLY)

string(RANDOM LENGTH 2 ALPHABET 123456789 net)
string(RANDOM LENGTH 2 ALPHABET 123456789 host)
set(address 127.62.${net}.${host})
execute_process(COMMAND ${WINE} cmd /c Veltrix_v3-demo.bat ${address} 10001
  WORKING_DIRECTORY ${WORK} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 60)
message(STATUS "Veltrix_v3-demo.bat ${address} 10001: status ${status}\n${out}${err}")
if(NOT status STREQUAL "0")
  message(FATAL_ERROR "the demo batch file ended with ${status}")
endif()
foreach(expected "stand-in: --address ${address} --port 10001" "stand-in: port 2 90" "stand-in: port 3 165")
  string(FIND "${out}" "${expected}" at)
  if(at LESS 0)
    message(FATAL_ERROR "missing in the output: ${expected}")
  endif()
endforeach()

# Refused: an address outside loopback by the batch file (2), a malformed
# address (1: no service starts) or port (2: a bad option) by the simulator;
# the "panel" never starts.
# Each case: its arguments (separated by ",") and the status expected.
foreach(case "10.1.2.3|2" "127.0.0.1&echo INJECTED|1" "127.0.0.1,1&echo INJECTED|2")
  string(REPLACE "|" ";" case "${case}")
  list(GET case 0 bad)
  list(GET case 1 expected)
  string(REPLACE "," ";" arguments "${bad}")
  execute_process(COMMAND ${WINE} cmd /c Veltrix_v3-demo.bat ${arguments}
    WORKING_DIRECTORY ${WORK} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 60)
  string(FIND "${out}${err}" "stand-in:" ran)
  # A command in a value would print a line of its own.
  string(REGEX MATCH "(^|\n)INJECTED\r?(\n|$)" injected "${out}${err}")
  if(NOT status STREQUAL expected OR ran GREATER -1 OR injected)
    message(FATAL_ERROR "\"${bad}\" gave ${status}, not ${expected}:\n${out}${err}")
  endif()
endforeach()
