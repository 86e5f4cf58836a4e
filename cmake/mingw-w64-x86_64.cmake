# Cross build for Windows (x86_64) with MinGW-w64 on Linux:
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake ...
# Programs built here run under Wine when it is installed (tests).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(TOLVEX_MINGW_TRIPLET x86_64-w64-mingw32)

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
