#include "dll_tolvex.h"

#include "tolvex.h"

namespace veltrix::core {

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

}  // namespace

Text ProblemText(const CallProblem &problem, Language language) {
    switch (problem.kind) {
        case CallProblem::Kind::NoLibrary: return FormatText(TextKey::NoLibrary, language, {problem.detail});
        case CallProblem::Kind::NoFunction:
            return FormatText(TextKey::NoFunction, language, {problem.file, problem.detail});
        case CallProblem::Kind::None: break;
    }
    return Text();
}

DLL_Tolvex::DLL_Tolvex(Text libraryFile) : libraryFile_(std::move(libraryFile)) {}

// The library stays loaded for the life of the process: it keeps the state of
// the boards' connections, and the program never closes it.
DLL_Tolvex::~DLL_Tolvex() = default;

void DLL_Tolvex::SetOnLoaded(std::function<void(DLL_Tolvex &)> onLoaded) {
    onLoaded_ = std::move(onLoaded);
}

bool DLL_Tolvex::Load() {
    if (handle_) return true;
    const std::vector<Text> candidates =
        libraryFile_.empty() ? loader::DefaultCandidates() : std::vector<Text>{libraryFile_};
    Text why;
    for (const Text &candidate : candidates) {
        handle_ = loader::Open(candidate, &why);
        if (handle_) {
            loadedFile_ = candidate;
            break;
        }
    }
    if (!handle_) {
        problem_ = {CallProblem::Kind::NoLibrary, Text(), why};
        return false;
    }
    if (onLoaded_) {
        auto onLoaded = std::move(onLoaded_);
        onLoaded_ = nullptr;
        onLoaded(*this);
    }
    return true;
}

void *DLL_Tolvex::Bind(const char *name, void *&slot) {
    problem_ = {};
    if (slot) return slot;
    if (!Load()) return nullptr;
    slot = loader::Find(handle_, name);
    if (!slot) problem_ = {CallProblem::Kind::NoFunction, loadedFile_, Ascii(name)};
    return slot;
}

std::optional<int> DLL_Tolvex::En_Open() { return Call<OpenFn>("En_Open", open_); }

std::optional<int> DLL_Tolvex::En_Close() { return Call<OpenFn>("En_Close", close_); }

std::optional<int> DLL_Tolvex::En_Get_Dll_Version(char *versionText, int *versionLen) {
    return Call<VersionFn>("En_Get_Dll_Version", getDllVersion_, versionText, versionLen);
}

std::optional<int> DLL_Tolvex::En_Get_PortNo() { return Call<OpenFn>("En_Get_PortNo", getPortNo_); }

std::optional<int> DLL_Tolvex::En_Set_PortNo(int port) {
    return Call<SetPortFn>("En_Set_PortNo", setPortNo_, port);
}

std::optional<int> DLL_Tolvex::En_Get_IPAddress(const char *macText, char *ipText, int *ipTextLen) {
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

std::optional<int> DLL_Tolvex::En_SendRecvBytes(const char *address, const char *data, int dataLen,
                                                unsigned char *reply, int *replyLen, int delimiter) {
    return Call<SendRecvBytesFn>("En_SendRecvBytes", sendRecvBytes_, address, data, dataLen, reply,
                                 replyLen, delimiter);
}

}  // namespace veltrix::core
