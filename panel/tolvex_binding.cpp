/*
 * Forwards calls to a library that is loaded at run time. A public method names its export and the
 * matching function type and goes through Call to Bind, which loads the library if needed,
 * resolves the name and keeps the address in that method's slot. Load tries the candidate files in
 * turn and, on success, hands control to the callback from SetOnLoaded before the first call is
 * made. A failure leaves its reason in problem_ and reaches the caller as an empty optional.
 */
#include "tolvex_binding.h"

#include <QCoreApplication>
#include <QDir>

namespace veltrix {

namespace {

using OpenFn = int(TOLVEX_CALL *)();
using VersionFn = int(TOLVEX_CALL *)(char *, int *);
using SetPortFn = int(TOLVEX_CALL *)(int);
using GetIpFn = int(TOLVEX_CALL *)(const char *, char *, int *);
using SetIpFn = int(TOLVEX_CALL *)(const char *, const char *, int);
using SendFn = int(TOLVEX_CALL *)(const char *, const char *, int);
using SendRecvFn = int(TOLVEX_CALL *)(const char *, const char *, int, char *, int *, int);
using SendRecvBytesFn = int(TOLVEX_CALL *)(const char *, const char *, int, unsigned char *,
                                           int *, int);

// Bare name without prefix or suffix: QLibrary adds what the platform uses, such as lib and .so,
// or .dll.
const QString kLibraryName = QStringLiteral("Tolvex");

}  // namespace

DLL_Tolvex::DLL_Tolvex(QString libraryFile) : libraryFile_(std::move(libraryFile)) {}

void DLL_Tolvex::SetOnLoaded(std::function<void(DLL_Tolvex &)> onLoaded) {
    onLoaded_ = std::move(onLoaded);
}

QString DLL_Tolvex::LoadedFile() const {
    return library_.isLoaded() ? library_.fileName() : QString();
}

// Returns true at once when the library is loaded. After a failure nothing is remembered, so the
// next call goes through the candidates again.
bool DLL_Tolvex::Load() {
    if (library_.isLoaded()) return true;

    QStringList candidates;
    if (!libraryFile_.isEmpty()) {
        candidates << libraryFile_;
    } else {
        // applicationDirPath needs an application object; without one only the search by name is
        // left.
        if (QCoreApplication::instance())
            candidates << QDir(QCoreApplication::applicationDirPath()).filePath(kLibraryName);
        candidates << kLibraryName;
    }
    QString why;
    for (const QString &candidate : candidates) {
        library_.setFileName(candidate);
        if (library_.load()) break;
        // Overwritten for each candidate, so the message carries the error of the last one tried.
        why = library_.errorString();
#ifdef TOLVEX_LIBRARY_MAJOR
        // An installed runtime library may be there by its SONAME alone
        // (libTolvex.so.3; libTolvex.so comes with the development files).
        if (libraryFile_.isEmpty()) {
            library_.setFileNameAndVersion(candidate, TOLVEX_LIBRARY_MAJOR);
            if (library_.load()) break;
        }
#endif
    }
    if (!library_.isLoaded()) {
        problem_ = QStringLiteral("ＤＬＬ（Tolvex）が見つからないため呼び出せません（%1）").arg(why);
        return false;
    }
    if (onLoaded_) {
        // The callback is taken out of the member before it runs, so it cannot run twice. Library
        // calls it makes itself find the library loaded and return early from Load.
        auto onLoaded = std::move(onLoaded_);
        onLoaded_ = nullptr;
        onLoaded(*this);
    }
    return true;
}

// A filled slot is returned without touching the library. A failed lookup leaves the slot null, so
// a later call looks the name up again.
void *DLL_Tolvex::Bind(const char *name, void *&slot) {
    problem_.clear();
    if (slot) return slot;
    if (!Load()) return nullptr;
    slot = reinterpret_cast<void *>(library_.resolve(name));
    if (!slot)
        problem_ = QStringLiteral("ＤＬＬ（%1）に関数 %2 がないため呼び出せません")
                       .arg(library_.fileName(), QString::fromLatin1(name));
    return slot;
}

std::optional<int> DLL_Tolvex::En_Open() { return Call<OpenFn>("En_Open", open_); }

std::optional<int> DLL_Tolvex::En_Close() { return Call<OpenFn>("En_Close", close_); }

std::optional<int> DLL_Tolvex::En_Get_Dll_Version(char *versionText, int *versionLen) {
    return Call<VersionFn>("En_Get_Dll_Version", getDllVersion_, versionText, versionLen);
}

// OpenFn fits here too: the function takes no arguments and returns an int.
std::optional<int> DLL_Tolvex::En_Get_PortNo() { return Call<OpenFn>("En_Get_PortNo", getPortNo_); }

std::optional<int> DLL_Tolvex::En_Set_PortNo(int port) {
    return Call<SetPortFn>("En_Set_PortNo", setPortNo_, port);
}

std::optional<int> DLL_Tolvex::En_Get_IPAddress(const char *macText, char *ipText,
                                                int *ipTextLen) {
    return Call<GetIpFn>("En_Get_IPAddress", getIpAddress_, macText, ipText, ipTextLen);
}

std::optional<int> DLL_Tolvex::En_Set_IPAddress(const char *macText, const char *newIpText,
                                                int bitCount) {
    return Call<SetIpFn>("En_Set_IPAddress", setIpAddress_, macText, newIpText, bitCount);
}

std::optional<int> DLL_Tolvex::En_SendStr(const char *address, const char *data, int dataLen) {
    return Call<SendFn>("En_SendStr", sendStr_, address, data, dataLen);
}

std::optional<int> DLL_Tolvex::En_SendRecvStr(const char *address, const char *data, int dataLen,
                                              char *reply, int *replyLen, int delimiter) {
    return Call<SendRecvFn>("En_SendRecvStr", sendRecvStr_, address, data, dataLen, reply,
                            replyLen, delimiter);
}

std::optional<int> DLL_Tolvex::En_SendRecvBytes(const char *address, const char *data,
                                                int dataLen, unsigned char *reply, int *replyLen,
                                                int delimiter) {
    return Call<SendRecvBytesFn>("En_SendRecvBytes", sendRecvBytes_, address, data, dataLen,
                                 reply, replyLen, delimiter);
}

}  // namespace veltrix
