# Checks the Windows export table, and the shared object's, against the public
# headers, so that they cannot drift.
#   cmake -DHEADER=tolvex_ext.h -DDEF=Tolvex.def [-DDLL=Tolvex.dll -DOBJDUMP=objdump]
#         [-DELF=libTolvex.so -DNM=nm] -P check_exports.cmake
#
# Every function the headers declare (tolvex_ext.h and tolvex.h, which it
# includes) is exported once under its Windows name: an En_ or Tvx_ name as it
# is, any other as "_NAME@N" with N the argument bytes of the standard call (4
# per argument). Tolvex.def must list exactly these names; with DLL given, the
# DLL's export table must hold exactly them too, each pair of twins that are
# one function must share one address, and the DLL must import no runtime DLL
# of the compiler. With ELF given, the shared object's exported functions must
# be exactly the names the headers declare.

function(fail message)
  message(FATAL_ERROR "export check: ${message}")
endfunction()

# Pairs of names that must be one function (one entry in the export table).
# Beyond these, names that Tolvex.def maps to one symbol must share an entry
# and names mapped to different symbols must not.
set(SAME_ENTRY
  "En_Get_Dll_Version=_Kv_Get_DllVersion@8"
  "_Kv_Ranu_AD_Set_OffsetBinary@8=_Kv_Delo_DA_Set_OffsetBinary@8")

include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/TolvexExportTable.cmake)
tolvex_header_functions("${HEADER}" functions)
set(expected)
foreach(function IN LISTS functions)
  string(REPLACE "=" ";" function "${function}")
  list(GET function 0 name)
  list(GET function 1 count)
  tolvex_windows_name(${name} ${count} windowsName)
  list(APPEND expected "${windowsName}")
endforeach()
list(LENGTH expected expectedCount)
if(expectedCount EQUAL 0)
  fail("no exports found in ${HEADER}")
endif()
list(SORT expected)
set(unique ${expected})
list(REMOVE_DUPLICATES unique)
if(NOT unique STREQUAL expected)
  fail("the header declares a name twice")
endif()

tolvex_export_table("${DEF}" defPairs)
tolvex_names("${defPairs}" defNames)
list(SORT defNames)
if(NOT defNames STREQUAL expected)
  fail("${DEF} lists\n  ${defNames}\nthe header asks for\n  ${expected}")
endif()
message(STATUS "export check: ${DEF} lists the header's ${expectedCount} names")

if(ELF)
  execute_process(COMMAND "${NM}" -D --defined-only "${ELF}" OUTPUT_VARIABLE dump RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    fail("${NM} -D ${ELF} failed")
  endif()
  string(REGEX MATCHALL "[0-9a-fA-F]+ T [A-Za-z0-9_]+" rows "${dump}")
  list(TRANSFORM rows REPLACE "^[0-9a-fA-F]+ T " "")
  list(SORT rows)
  tolvex_names("${functions}" declared)
  list(SORT declared)
  if(NOT rows STREQUAL declared)
    fail("${ELF} exports\n  ${rows}\nthe header declares\n  ${declared}")
  endif()
  list(LENGTH rows elfCount)
  message(STATUS "export check: ${ELF} exports exactly the header's ${elfCount} functions")
endif()

if(NOT DLL)
  return()
endif()
execute_process(COMMAND "${OBJDUMP}" -p "${DLL}" OUTPUT_VARIABLE dump RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  fail("${OBJDUMP} -p ${DLL} failed")
endif()

# "[   3] +base[   4] 14ba Export RVA" rows give the address of each ordinal;
# "[   3] _Kv_Open@0" rows of the name table give the name and its ordinal index.
string(REGEX REPLACE ".*Export Address Table -- Ordinal Base [0-9]+\n" "" addressPart "${dump}")
string(REGEX REPLACE "\n\n.*" "" addressPart "${addressPart}")
string(REGEX MATCHALL "\\[ *[0-9]+\\] \\+base\\[ *[0-9]+\\] +[0-9a-fA-F]+" addressRows "${addressPart}")
foreach(row IN LISTS addressRows)
  string(REGEX MATCH "^\\[ *([0-9]+)\\] \\+base\\[ *[0-9]+\\] +([0-9a-fA-F]+)" _ "${row}")
  set(address_${CMAKE_MATCH_1} "${CMAKE_MATCH_2}")
endforeach()
string(REGEX REPLACE ".*\\[Ordinal/Name Pointer\\] Table\n" "" namePart "${dump}")
string(REGEX REPLACE "\n\n.*" "" namePart "${namePart}")
string(REGEX MATCHALL "\\[ *[0-9]+\\] [^\n]+" nameRows "${namePart}")
set(dllNames)
foreach(row IN LISTS nameRows)
  string(REGEX MATCH "^\\[ *([0-9]+)\\] (.+)$" _ "${row}")
  set(ordinal "${CMAKE_MATCH_1}")
  string(STRIP "${CMAKE_MATCH_2}" name)
  list(APPEND dllNames "${name}")
  set(entry_${name} "${address_${ordinal}}")
endforeach()
list(SORT dllNames)
if(NOT dllNames STREQUAL expected)
  fail("${DLL} exports\n  ${dllNames}\nthe header asks for\n  ${expected}")
endif()
foreach(pair IN LISTS SAME_ENTRY)
  string(REPLACE "=" ";" pair "${pair}")
  list(GET pair 0 first)
  list(GET pair 1 second)
  if(NOT entry_${first} OR NOT entry_${first} STREQUAL entry_${second})
    fail("${first} (${entry_${first}}) and ${second} (${entry_${second}}) are not one entry")
  endif()
endforeach()

foreach(pair IN LISTS defPairs)
  string(REPLACE "=" ";" pair "${pair}")
  list(GET pair 0 name)
  list(GET pair 1 symbol)
  foreach(other IN LISTS defPairs)
    string(REPLACE "=" ";" other "${other}")
    list(GET other 0 otherName)
    list(GET other 1 otherSymbol)
    if(symbol STREQUAL otherSymbol AND NOT entry_${name} STREQUAL entry_${otherName})
      fail("${name} and ${otherName} name one function but have two entries")
    elseif(NOT symbol STREQUAL otherSymbol AND entry_${name} STREQUAL entry_${otherName})
      fail("${name} and ${otherName} share an entry but name different functions")
    endif()
  endforeach()
endforeach()

string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${dump}")
foreach(import IN LISTS imports)
  string(TOLOWER "${import}" lower)
  if(lower MATCHES "libgcc|libstdc|libwinpthread|mingw")
    fail("${DLL} needs a runtime DLL of the compiler: ${import}")
  endif()
endforeach()
string(REPLACE "DLL Name: " "" imports "${imports}")
message(STATUS "export check: ${DLL} exports exactly the ${expectedCount} names; imports ${imports}")
