// DLL_Tolvex: the library, bound by name at the first call of each function.
//
// Nothing is loaded before a function is first called, so the panel starts
// without the library. Each call returns the library's result, or nothing
// when the library or the function cannot be found; Problem() then says why
// in words for the log.
#ifndef VELTRIX_TOLVEX_BINDING_H
#define VELTRIX_TOLVEX_BINDING_H

#include <QLibrary>
#include <QString>
#include <functional>
#include <optional>

#include "tolvex.h"

namespace veltrix {

class DLL_Tolvex {
public:
    // libraryFile empty: the library next to the program, then the system's
    // search by name ("Tolvex": libTolvex.so, then libTolvex.so.3; Tolvex.dll).
    // Otherwise only that file.
    explicit DLL_Tolvex(QString libraryFile = QString());
    DLL_Tolvex(const DLL_Tolvex &) = delete;
    DLL_Tolvex &operator=(const DLL_Tolvex &) = delete;

    // Runs once, right after the library has been loaded (before the call
    // that loaded it).
    void SetOnLoaded(std::function<void(DLL_Tolvex &)> onLoaded);

    std::optional<int> En_Open();
    std::optional<int> En_Close();
    std::optional<int> En_Get_Dll_Version(char *versionText, int *versionLen);
    std::optional<int> En_Get_PortNo();
    std::optional<int> En_Set_PortNo(int port);
    std::optional<int> En_Get_IPAddress(const char *macText, char *ipText, int *ipTextLen);
    std::optional<int> En_Set_IPAddress(const char *macText, const char *newIpText, int bitCount);
    std::optional<int> En_SendStr(const char *address, const char *data, int dataLen);
    std::optional<int> En_SendRecvStr(const char *address, const char *data, int dataLen,
                                      char *reply, int *replyLen, int delimiter);
    std::optional<int> En_SendRecvBytes(const char *address, const char *data, int dataLen,
                                        unsigned char *reply, int *replyLen, int delimiter);

    // Why the last call returned nothing (plain words, one line).
    QString Problem() const { return problem_; }
    // The file the library was loaded from; empty while not loaded.
    QString LoadedFile() const;

private:
    // Loads the library if need be and resolves name once; null on failure.
    void *Bind(const char *name, void *&slot);
    bool Load();

    template <typename Fn, typename... Args>
    std::optional<int> Call(const char *name, void *&slot, Args... args) {
        void *entry = Bind(name, slot);
        if (!entry) return std::nullopt;
        return reinterpret_cast<Fn>(entry)(args...);
    }

    QString libraryFile_;
    QLibrary library_;
    std::function<void(DLL_Tolvex &)> onLoaded_;
    QString problem_;

    void *open_ = nullptr;
    void *close_ = nullptr;
    void *getDllVersion_ = nullptr;
    void *getPortNo_ = nullptr;
    void *setPortNo_ = nullptr;
    void *getIpAddress_ = nullptr;
    void *setIpAddress_ = nullptr;
    void *sendStr_ = nullptr;
    void *sendRecvStr_ = nullptr;
    void *sendRecvBytes_ = nullptr;
};

}  // namespace veltrix

#endif
