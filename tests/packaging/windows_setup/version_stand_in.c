/* A Tolvex.dll of another program: no exports, a version resource only
 * (version_stand_in.rc, its version given when it is built). The setup keeps
 * one with a higher version and replaces one with a lower version. */
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    (void)instance;
    (void)reason;
    (void)reserved;
    return TRUE;
}
