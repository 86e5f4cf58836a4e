// A stand-in library file with only two of the functions: the panel must bind
// them and report every other one as missing. Its version read claims more
// bytes than the caller's buffer holds.
#include "tolvex.h"

TOLVEX_API int TOLVEX_CALL En_Get_PortNo(void) { return 4242; }

TOLVEX_API int TOLVEX_CALL En_Get_Dll_Version(char *versionText, int *versionLen) {
    for (int i = 0; i < *versionLen; ++i) versionText[i] = 'V';
    *versionLen = 1000;
    return 0;
}
