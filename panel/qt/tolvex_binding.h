// The library binding of the core, with Qt text at its edges.
#ifndef VELTRIX_TOLVEX_BINDING_H
#define VELTRIX_TOLVEX_BINDING_H

#include <QString>

#include "dll_tolvex.h"

namespace veltrix {

class DLL_Tolvex : public core::DLL_Tolvex {
public:
    // libraryFile empty: the library next to the program, then the system's
    // search (libTolvex.so). Otherwise only that file.
    explicit DLL_Tolvex(const QString &libraryFile = QString())
        : core::DLL_Tolvex(libraryFile.toStdU16String()) {}

    QString LoadedFile() const { return QString::fromStdU16String(core::DLL_Tolvex::LoadedFile()); }
    QString Problem() const {
        return QString::fromStdU16String(core::ProblemText(core::DLL_Tolvex::Problem(), core::Language::Japanese));
    }
};

}  // namespace veltrix

#endif
