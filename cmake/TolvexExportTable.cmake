# Readers of the library's two lists of functions, shared by the build (the
# import libraries) and the checks that keep header, export table and
# documentation in step. Usable from a project and from a cmake -P script.
include_guard(GLOBAL)

# tolvex_export_table(DEF OUT): the lines after EXPORTS in DEF (Tolvex.def),
# each as "NAME=SYMBOL"; a line without "= SYMBOL" gives "NAME=NAME".
function(tolvex_export_table def out)
  file(STRINGS "${def}" lines)
  set(pairs)
  set(inExports FALSE)
  foreach(line IN LISTS lines)
    string(REGEX REPLACE ";.*" "" line "${line}")
    string(STRIP "${line}" line)
    if(line STREQUAL "EXPORTS")
      set(inExports TRUE)
    elseif(NOT inExports OR line STREQUAL "")
      continue()
    elseif(line MATCHES "^([^ =]+) *= *([^ =]+)$")
      list(APPEND pairs "${CMAKE_MATCH_1}=${CMAKE_MATCH_2}")
    elseif(line MATCHES "^([^ =]+)$")
      list(APPEND pairs "${CMAKE_MATCH_1}=${CMAKE_MATCH_1}")
    else()
      message(FATAL_ERROR "${def}: cannot read \"${line}\" (NAME or NAME = SYMBOL)")
    endif()
  endforeach()
  set(${out} ${pairs} PARENT_SCOPE)
endfunction()

# Declared in tolvex_ext.h before their code is in the library: left out of
# the lists below (and so out of the export table) until they are built.
set(TOLVEX_DECLARED_NOT_BUILT Tvx_SetTrace)

# tolvex_header_functions(HEADER OUT): every function HEADER (tolvex_ext.h)
# and the headers of its folder that it includes ("tolvex.h") declare with
# TOLVEX_API ... TOLVEX_CALL, each as "NAME=ARGUMENT_COUNT".
function(tolvex_header_functions header out)
  get_filename_component(folder "${header}" DIRECTORY)
  set(pending "${header}")
  set(seen)
  set(text)
  while(pending)
    list(POP_FRONT pending file)
    list(FIND seen "${file}" at)
    if(NOT at EQUAL -1 OR NOT EXISTS "${file}")
      continue()
    endif()
    list(APPEND seen "${file}")
    file(READ "${file}" part)
    string(APPEND text "${part}\n")
    string(REGEX MATCHALL "#include \"[^\"]+\"" includes "${part}")
    foreach(include IN LISTS includes)
      string(REGEX REPLACE "#include \"([^\"]+)\"" "\\1" included "${include}")
      list(APPEND pending "${folder}/${included}")
    endforeach()
  endwhile()
  string(REGEX REPLACE "/\\*([^*]|\\*+[^*/])*\\*+/" "" text "${text}")  # comments out
  string(REGEX MATCHALL "TOLVEX_API[^;#]*TOLVEX_CALL[^;]*" declarations "${text}")
  set(functions)
  foreach(declaration IN LISTS declarations)
    string(REGEX REPLACE "[\r\n\t ]+" " " declaration "${declaration}")
    if(NOT declaration MATCHES "TOLVEX_CALL ([A-Za-z0-9_]+) ?\\(([^)]*)\\)")
      message(FATAL_ERROR "${header}: cannot read the declaration: ${declaration}")
    endif()
    set(name "${CMAKE_MATCH_1}")
    string(STRIP "${CMAKE_MATCH_2}" arguments)
    list(FIND TOLVEX_DECLARED_NOT_BUILT "${name}" at)
    if(NOT at EQUAL -1)
      continue()
    endif()
    if(arguments STREQUAL "void" OR arguments STREQUAL "")
      set(count 0)
    else()
      string(REGEX MATCHALL "," commas "${arguments}")
      list(LENGTH commas count)
      math(EXPR count "${count} + 1")
    endif()
    list(APPEND functions "${name}=${count}")
  endforeach()
  set(${out} ${functions} PARENT_SCOPE)
endfunction()

# tolvex_windows_name(NAME ARGUMENT_COUNT OUT): the name of NAME in the
# Windows export table: En_ and Tvx_ names as they are, any other with the
# standard-call decoration "_NAME@N" (4 bytes per argument).
function(tolvex_windows_name name count out)
  if(name MATCHES "^(En|Tvx)_")
    set(${out} "${name}" PARENT_SCOPE)
  else()
    math(EXPR bytes "${count} * 4")
    set(${out} "_${name}@${bytes}" PARENT_SCOPE)
  endif()
endfunction()

# tolvex_names(LIST OUT): the NAME of each "NAME=VALUE" in LIST.
function(tolvex_names list out)
  list(TRANSFORM list REPLACE "=.*" "")
  set(${out} ${list} PARENT_SCOPE)
endfunction()
