# Cross build for Windows (x86_64) with MinGW-w64 on Linux (preset windows-x86_64).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(TOLVEX_MINGW_TRIPLET x86_64-w64-mingw32)
set(TOLVEX_WINEARCH win64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
