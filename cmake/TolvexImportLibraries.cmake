# Import libraries of Tolvex.dll made from the export table Tolvex.def, so that
# a caller that declares the functions as tolvex.h does finds every export:
#   libTolvex.dll.a  MinGW (binutils dlltool); replaces the one the linker
#                    writes, which would carry the export names as symbols
#   Tolvex.lib       MSVC (llvm-dlltool: short import members, SAFESEH-clean)
#
# The header declares En_Open and Kv_Open; the DLL exports En_Open and
# _Kv_Open@0. A 32-bit caller's object refers to _En_Open@0 and _Kv_Open@0,
# a 64-bit caller's to En_Open and Kv_Open; each import library maps those
# symbols to the exported names.
include_guard(GLOBAL)
include(${CMAKE_CURRENT_LIST_DIR}/TolvexExportTable.cmake)

# tolvex_import_definitions(DEF ARCH MINGW_OUT MSVC_OUT): writes the two
# definition files for ARCH (i686 or x86_64).
function(tolvex_import_definitions def arch mingwOut msvcOut)
  tolvex_export_table(${def} pairs)
  set(mingw "LIBRARY Tolvex.dll\nEXPORTS\n")
  set(msvc "LIBRARY Tolvex.dll\nEXPORTS\n")
  foreach(pair IN LISTS pairs)
    if(NOT pair MATCHES "^([^=]+)=[^=]+@([0-9]+)$")
      message(FATAL_ERROR "${def}: cannot read \"${pair}\" (NAME = SYMBOL@BYTES)")
    endif()
    set(exported ${CMAKE_MATCH_1})
    set(bytes ${CMAKE_MATCH_2})
    if(exported MATCHES "^_(.+)@([0-9]+)$")
      set(name ${CMAKE_MATCH_1})   # _Kv_Open@0: the header's Kv_Open
    else()
      set(name ${exported})        # En_Open
    endif()
    # binutils dlltool: "SYMBOL == IMPORTNAME", SYMBOL without the i686 "_".
    # llvm-dlltool: the export itself, then a weak alias under the caller's symbol.
    if(arch STREQUAL "i686")
      string(APPEND mingw "    ${name}@${bytes} == ${exported}\n")
      string(APPEND msvc "    ${exported}\n    ${name}@${bytes} == ${exported}\n")
    else()
      if(name STREQUAL exported)
        string(APPEND mingw "    ${name}\n")
        string(APPEND msvc "    ${name}\n")
      else()
        string(APPEND mingw "    ${name} == ${exported}\n")
        string(APPEND msvc "    ${exported}\n    ${name} == ${exported}\n")
      endif()
    endif()
  endforeach()
  file(WRITE ${mingwOut} "${mingw}")
  file(WRITE ${msvcOut} "${msvc}")
endfunction()

# tolvex_import_libraries(TARGET DEF): after TARGET (the DLL) links, writes the
# MinGW import library over the linker's, and Tolvex.lib beside the DLL when
# llvm-dlltool is found. Sets TOLVEX_MSVC_IMPORT_LIBRARY (empty without it).
function(tolvex_import_libraries target def)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(arch x86_64)
    set(llvmMachine i386:x86-64)
  else()
    set(arch i686)
    set(llvmMachine i386)
  endif()
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/import)
  tolvex_import_definitions(${def} ${arch} ${dir}/Tolvex-mingw.def ${dir}/Tolvex-msvc.def)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${def})

  if(NOT CMAKE_DLLTOOL)
    find_program(CMAKE_DLLTOOL NAMES ${TOLVEX_MINGW_TRIPLET}-dlltool dlltool REQUIRED)
  endif()
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_DLLTOOL} -d ${dir}/Tolvex-mingw.def -D Tolvex.dll -l $<TARGET_LINKER_FILE:${target}>
    COMMENT "MinGW import library of Tolvex.dll from Tolvex.def")

  # Import libraries of LLVM 14 and older fail a 32-bit /SAFESEH link.
  find_program(TOLVEX_LLVM_DLLTOOL NAMES llvm-dlltool
    PATHS /usr/lib/llvm-19/bin /usr/lib/llvm-18/bin /usr/lib/llvm-17/bin /usr/lib/llvm-16/bin
          /usr/lib/llvm-15/bin NO_DEFAULT_PATH)
  if(NOT TOLVEX_LLVM_DLLTOOL)
    find_program(TOLVEX_LLVM_DLLTOOL NAMES llvm-dlltool)
  endif()
  set(TOLVEX_MSVC_IMPORT_LIBRARY "" PARENT_SCOPE)
  if(TOLVEX_LLVM_DLLTOOL)
    set(lib $<TARGET_FILE_DIR:${target}>/Tolvex.lib)
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND ${TOLVEX_LLVM_DLLTOOL} -m ${llvmMachine} -d ${dir}/Tolvex-msvc.def -D Tolvex.dll -l ${lib}
      COMMENT "MSVC import library Tolvex.lib from Tolvex.def")
    set(TOLVEX_MSVC_IMPORT_LIBRARY ${lib} PARENT_SCOPE)
  else()
    message(STATUS "llvm-dlltool not found: no Tolvex.lib for MSVC callers")
  endif()
endfunction()
