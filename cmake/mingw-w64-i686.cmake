# Cross build for Windows (i686) with MinGW-w64 on Linux (preset windows-i686).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(TOLVEX_MINGW_TRIPLET i686-w64-mingw32)
set(TOLVEX_WINEARCH win32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
