// A stand-in for the library that records every call with the bytes it was
// given and answers as the test scripts it (Recording_* below), so that the
// core's handlers can be shown without a network.
#include <cstring>
#include <string>
#include <vector>

#include "tolvex.h"

namespace {

struct Call {
    std::string name, address, data;
    int dataLen = 0, delimiter = 0, inLen = 0;
};

std::vector<Call> calls;
int result = 0;
std::string reply;  // written into the caller's buffer
int replyLen = -1;  // length written back; -1: the reply's own length

int Answer(char *buffer, int *length) {
    const size_t n = std::min<size_t>(reply.size(), size_t(*length));
    std::memcpy(buffer, reply.data(), n);
    *length = replyLen >= 0 ? replyLen : int(reply.size());
    return result;
}

}  // namespace

extern "C" {

TOLVEX_VISIBLE void Recording_Reset(int nextResult, const char *nextReply, int nextReplyLen) {
    calls.clear();
    result = nextResult;
    reply = nextReply ? nextReply : "";
    replyLen = nextReplyLen;
}
TOLVEX_VISIBLE void Recording_Answer(int nextResult, const char *nextReply, int nextReplyLen) {
    result = nextResult;
    reply = nextReply ? nextReply : "";
    replyLen = nextReplyLen;
}
TOLVEX_VISIBLE int Recording_Count() { return int(calls.size()); }
// One line per call: NAME|address|data|dataLen|delimiter|length on entry.
TOLVEX_VISIBLE int Recording_Call(int index, char *out, int size) {
    const Call &c = calls.at(size_t(index));
    const std::string line = c.name + "|" + c.address + "|" + c.data + "|" + std::to_string(c.dataLen) + "|" +
                             std::to_string(c.delimiter) + "|" + std::to_string(c.inLen);
    std::strncpy(out, line.c_str(), size_t(size));
    return int(line.size());
}

}  // extern "C"

// The library's answers: En_Open and En_Get_PortNo as the script says; the
// version read always succeeds, so that a search goes on to its lookup.
TOLVEX_API int TOLVEX_CALL En_Open(void) {
    calls.push_back({"En_Open", "", "", 0, 0, 0});
    return 0;
}
TOLVEX_API int TOLVEX_CALL En_Get_Dll_Version(char *versionText, int *versionLen) {
    calls.push_back({"En_Get_Dll_Version", "", "", 0, 0, *versionLen});
    const char version[] = "REC 1.0";
    std::memcpy(versionText, version, sizeof version - 1);
    *versionLen = int(sizeof version - 1);
    return 0;
}
TOLVEX_API int TOLVEX_CALL En_Get_PortNo(void) {
    calls.push_back({"En_Get_PortNo", "", "", 0, 0, 0});
    return result;
}
TOLVEX_API int TOLVEX_CALL En_Set_PortNo(int port) {
    calls.push_back({"En_Set_PortNo", "", "", port, 0, 0});
    return 0;
}
TOLVEX_API int TOLVEX_CALL En_Get_IPAddress(const char *macText, char *ipText, int *ipTextLen) {
    calls.push_back({"En_Get_IPAddress", macText, "", 0, 0, *ipTextLen});
    return Answer(ipText, ipTextLen);
}
TOLVEX_API int TOLVEX_CALL En_SendStr(const char *address, const char *data, int dataLen) {
    calls.push_back({"En_SendStr", address, std::string(data, size_t(dataLen)), dataLen, 0, 0});
    return result;
}
TOLVEX_API int TOLVEX_CALL En_SendRecvStr(const char *address, const char *data, int dataLen, char *reply,
                                          int *replyLen, int delimiter) {
    calls.push_back({"En_SendRecvStr", address, std::string(data, size_t(dataLen)), dataLen, delimiter, *replyLen});
    return Answer(reply, replyLen);
}
