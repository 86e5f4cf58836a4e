# Shared part of the MinGW-w64 toolchain files: set CMAKE_SYSTEM_PROCESSOR
# and TOLVEX_MINGW_TRIPLET, then include this file.

# The posix thread model (std::mutex and std::thread for GoogleTest); the
# runtime is linked statically, so no thread DLL is needed at run time.
find_program(TOLVEX_MINGW_GCC NAMES ${TOLVEX_MINGW_TRIPLET}-gcc-posix ${TOLVEX_MINGW_TRIPLET}-gcc)
find_program(TOLVEX_MINGW_GXX NAMES ${TOLVEX_MINGW_TRIPLET}-g++-posix ${TOLVEX_MINGW_TRIPLET}-g++)
set(CMAKE_C_COMPILER ${TOLVEX_MINGW_GCC})
set(CMAKE_CXX_COMPILER ${TOLVEX_MINGW_GXX})
set(CMAKE_RC_COMPILER ${TOLVEX_MINGW_TRIPLET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${TOLVEX_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

find_program(TOLVEX_WINE NAMES wine)
if(TOLVEX_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${TOLVEX_WINE})
endif()
