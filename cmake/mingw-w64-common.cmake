# Shared part of the MinGW-w64 toolchain files: set CMAKE_SYSTEM_PROCESSOR,
# TOLVEX_MINGW_TRIPLET and TOLVEX_WINEARCH, then include this file.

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

# Programs built here run under Wine (tests, add_test with a target), in a
# prefix of the build folder's own: build/<preset>/wine, 32-bit for i686.
# TOLVEX_WINE_ENVIRONMENT names it for tests that call Wine's tools.
find_program(TOLVEX_WINE NAMES wine)
if(TOLVEX_WINE)
  set(TOLVEX_WINE_ENVIRONMENT WINEPREFIX=${CMAKE_BINARY_DIR}/wine WINEARCH=${TOLVEX_WINEARCH} WINEDEBUG=-all)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_COMMAND} -E env ${TOLVEX_WINE_ENVIRONMENT} ${TOLVEX_WINE})
endif()
