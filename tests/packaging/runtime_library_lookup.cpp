// The panel's binding finds the library of the runtime package alone: the
// search path holds libTolvex.so.3 (its SONAME) and no libTolvex.so, which
// only the development package brings.
#include <cstdio>

#include "tolvex_binding.h"

int main() {
    veltrix::DLL_Tolvex dll;
    char text[64];
    int length = static_cast<int>(sizeof text);
    std::optional<int> rc = dll.En_Get_Dll_Version(text, &length);
    if (!rc) {
        std::printf("not loaded: %s\n", qPrintable(dll.Problem()));
        return 1;
    }
    const QString file = dll.LoadedFile();
    std::printf("En_Get_Dll_Version: %d \"%s\" from %s\n", *rc, text, qPrintable(file));
    return *rc == 0 && file.endsWith(QStringLiteral(".so.3")) ? 0 : 1;
}
