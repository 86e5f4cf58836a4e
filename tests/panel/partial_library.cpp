// A stand-in library file that exports only En_Get_PortNo: the panel must bind
// it and report every other function as missing.
#include "tolvex.h"

TOLVEX_API int TOLVEX_CALL En_Get_PortNo(void) { return 4242; }
