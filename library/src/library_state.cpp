// Process-wide state, opening and closing the library, the port setting and
// the version exports.
#include "export_alias.h"
#include "link.h"
#include "tolvex.h"
#include "tolvex_version.h"
#include "trace.h"

#include <cstring>

namespace tolvex {

int LinkState = kClosed;
platform::Socket LinkSocket = platform::kNoSocket;
platform::Event LinkEvent = platform::kNoEvent;
int IoTimeoutMs = kDefaultIoTimeoutMs;
int PortNo = kDefaultPortNo;
char BroadcastTable[kBroadcastEntries][kBroadcastEntrySize];
std::uint32_t BroadcastNetmask[kBroadcastEntries];
unsigned char ReceiveBuffer[kReceiveBufferSize];

namespace {

constexpr std::uint16_t kSocketLayerVersion = 0x0202;
constexpr char kVersionText[] = TOLVEX_VERSION_TEXT;

void ClearBroadcastTable() {
    std::memset(BroadcastTable, 0, sizeof BroadcastTable);
    std::memset(BroadcastNetmask, 0, sizeof BroadcastNetmask);
}

// Copies the version text while the position is below `size`; returns the
// text length when its NUL was copied, -1 when the size cut it short.
int CopyVersionText(char *destination, int size) {
    for (int i = 0; i < size; ++i) {
        destination[i] = kVersionText[i];
        if (kVersionText[i] == '\0') return i;
    }
    return -1;
}

int OpenLibrary() {
    // Between calls nothing is open; what is still open was left by a call
    // that never returned (its thread ended inside it): give it back.
    CloseLinkHandles();
    platform::ReleaseLeftoverEvents();
    if (LinkState == kTcpConnected || LinkState == kUdpActive) LinkState = kReady;
    ClearBroadcastTable();
    int rc = StartSocketLayer();
    if (rc != 0) return rc;
    return BuildBroadcastTable();
}

int StorePort(int port) {
    if (port < 1) return ERR_ILLEGAL_INPUT_PARAMETER;
    PortNo = port;
    return 0;
}

int GetVersion(char *versionText, int *versionLen) {
    if (versionLen == nullptr || *versionLen == 0) return ERR_ILLEGAL_INPUT_PARAMETER;
    if (versionText == nullptr) return ERR_ILLEGAL_INPUT_PARAMETER;
    if (*versionLen < 0) return 0;
    int length = CopyVersionText(versionText, *versionLen);
    if (length >= 0) *versionLen = length;
    return 0;
}

int GetVersionBySize(char *versionText, int versionLen) {
    if (versionLen == 0) return ERR_ILLEGAL_INPUT_PARAMETER;
    if (versionText == nullptr) return ERR_ILLEGAL_INPUT_PARAMETER;
    if (versionLen < 0) return 0;
    CopyVersionText(versionText, versionLen);
    return 0;
}

}  // namespace

void SetIoTimeout(int milliseconds) { IoTimeoutMs = milliseconds; }

int StartSocketLayer() {
    IoTimeoutMs = kDefaultIoTimeoutMs;
    std::uint16_t granted = 0;
    if (!platform::StartSockets(kSocketLayerVersion, &granted)) {
        platform::StopSockets();
        return ERR_WSASTARTUPFAIL;
    }
    if (granted != kSocketLayerVersion) {
        platform::StopSockets();
        return ERR_WINSOCKVERSIONFAIL;
    }
    LinkState = kReady;
    return 0;
}

void StopSocketLayer() {
    platform::StopSockets();
    LinkState = kClosed;
}

int BuildBroadcastTable() {
    LinkState = kClosed;
    platform::Socket query = platform::OpenDatagramSocket();
    if (query == platform::kNoSocket) return ERR_SOCKETONINFO;

    platform::InterfaceEntry interfaces[platform::kMaxInterfaces];
    int listed = 0;
    if (!platform::ListInterfaces(query, interfaces, &listed)) {
        platform::CloseSocket(query);
        return ERR_WSAIOCTLONINFO;
    }
    if (listed > platform::kMaxInterfaces) listed = platform::kMaxInterfaces;

    int kept = 0;
    for (int i = 0; i < listed; ++i) {
        const platform::InterfaceEntry &entry = interfaces[i];
        if (entry.flags & (platform::kInterfaceLoopback | platform::kInterfacePointToPoint)) continue;
        std::uint32_t broadcast = (entry.address & entry.netmask) | ~entry.netmask;
        FormatDottedAddress(broadcast, BroadcastTable[kept]);
        BroadcastNetmask[kept] = entry.netmask;
        ++kept;
    }
    platform::CloseSocket(query);
    if (kept == 0) return ERR_NONETWORKINTERFACEONINFO;
    LinkState = kReady;
    return 0;
}

}  // namespace tolvex

using namespace tolvex;

TOLVEX_API int TOLVEX_CALL En_Open(void) {
    trace::TracedCall call("En_Open", {});
    return call.Return(OpenLibrary(), {trace::Texts("broadcast", BroadcastTable[0],
                                                    kBroadcastEntries, kBroadcastEntrySize)});
}

TOLVEX_API int TOLVEX_CALL En_Close(void) {
    trace::TracedCall call("En_Close", {});
    ClearBroadcastTable();
    StopSocketLayer();
    return call.Return(0);
}

TOLVEX_API int TOLVEX_CALL En_Set_PortNo(int port) {
    trace::TracedCall call("En_Set_PortNo", {trace::Int("port", port)});
    return call.Return(StorePort(port));
}

TOLVEX_API int TOLVEX_CALL En_Get_PortNo(void) {
    trace::TracedCall call("En_Get_PortNo", {});
    return call.Return(PortNo);
}

TOLVEX_API int TOLVEX_CALL En_Get_Dll_Version(char *versionText, int *versionLen) {
    trace::TracedCall call("En_Get_Dll_Version", {trace::Buffer("versionText", versionText),
                                                  trace::IntAt("versionLen", versionLen)});
    return call.Return(GetVersion(versionText, versionLen),
                       {trace::IntAt("versionLen", versionLen)});
}

TOLVEX_API int TOLVEX_CALL Kv_Get_Dll_Version(char *versionText, int versionLen) {
    trace::TracedCall call("Kv_Get_Dll_Version", {trace::Buffer("versionText", versionText),
                                                  trace::Int("versionLen", versionLen)});
    return call.Return(GetVersionBySize(versionText, versionLen));
}

TOLVEX_EXPORT_ALIAS(Kv_Open, En_Open)
TOLVEX_EXPORT_ALIAS(Kv_Close, En_Close)
TOLVEX_EXPORT_ALIAS(Kv_Set_PortNo, En_Set_PortNo)
TOLVEX_EXPORT_ALIAS(Kv_Get_PortNo, En_Get_PortNo)
TOLVEX_EXPORT_ALIAS(Kv_Get_DllVersion, En_Get_Dll_Version)
