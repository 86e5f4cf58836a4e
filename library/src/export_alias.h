// A second exported name for one function (twins such as En_Open / Kv_Open).
// On ELF the alias is made here; on Windows the export table (Tolvex.def)
// gives the one entry both names.
#ifndef TOLVEX_EXPORT_ALIAS_H
#define TOLVEX_EXPORT_ALIAS_H

#include "tolvex.h"

#if defined(_WIN32)
#define TOLVEX_EXPORT_ALIAS(second, target)
#else
#define TOLVEX_EXPORT_ALIAS(second, target) \
    extern "C" TOLVEX_VISIBLE decltype(target) second __attribute__((alias(#target)));
#endif

#endif
