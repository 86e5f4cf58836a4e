// DLL_Tolvex: the library, bound by name at the first call of each function.
//
// Nothing is loaded before a function is first called, so the panel starts
// without the library. Each call returns the library's result, or nothing
// when the library or the function cannot be found; Problem() then says why
// (ProblemText: in words for the log). One object serves one thread at a time.
#ifndef VELTRIX_CORE_DLL_TOLVEX_H
#define VELTRIX_CORE_DLL_TOLVEX_H

#include <functional>
#include <optional>
#include <vector>

#include "panel_texts.h"
#include "text.h"

namespace veltrix::core {

// Why a call could not be made.
struct CallProblem {
    enum class Kind { None,
                      NoLibrary,
                      NoFunction } kind = Kind::None;
    Text file;    // the library file that lacks the function
    Text detail;  // the system's reason (no library) or the function's name
};

// The problem in words, one line.
Text ProblemText(const CallProblem &problem, Language language);

class DLL_Tolvex {
public:
    // libraryFile empty: the library's usual place (Windows: Tolvex.dll next
    // to the program; Linux: libTolvex.so next to the program, then the
    // system's search). Otherwise only that file.
    explicit DLL_Tolvex(Text libraryFile = Text());
    ~DLL_Tolvex();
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

    // Why the last call returned nothing.
    const CallProblem &Problem() const { return problem_; }
    // The file the library was loaded from; empty while not loaded.
    const Text &LoadedFile() const { return loadedFile_; }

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

    Text libraryFile_;
    void *handle_ = nullptr;
    Text loadedFile_;
    std::function<void(DLL_Tolvex &)> onLoaded_;
    CallProblem problem_;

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

// The system's loader, in dll_loader_*.cpp.
namespace loader {
// Files to try, in order, when no file is named.
std::vector<Text> DefaultCandidates();
// A handle, or null with the system's reason in why.
void *Open(const Text &file, Text *why);
void *Find(void *handle, const char *name);
}  // namespace loader

}  // namespace veltrix::core

#endif
