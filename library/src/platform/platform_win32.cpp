// Windows Sockets 2 backend of the platform layer.
//
// The steps map one to one onto Winsock calls. On top, the backend remembers
// per socket what Winsock reports only once, so that the event rules of
// platform.h hold as they do in the POSIX backend:
// - The connect event is reported alone. Data that came with it is reported
//   as read at the next wait: Winsock records FD_READ only once until the
//   next recv, so a greeting sent at once would otherwise never be read.
// - FD_CLOSE is recorded once, possibly in the same fetch as the last data.
//   Read is reported until a read has given 0 bytes, then the close event
//   alone at every later wait (never a wait that runs out).
// - A failed connect or a reset connection: the close event alone at every
//   later wait.
// - A connect that completes (or is refused) at once still reports its
//   connect event at the next wait.
// Receive goes through the read-ahead (read_ahead.h): while it holds bytes,
// the wait and the fetch report a read without asking Winsock.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <winsock2.h>
#include <windows.h>
#include <ws2tcpip.h>
// windows.h maps CreateEvent to CreateEventA; the platform layer has its own.
#undef CreateEvent

#include <cstring>

#include "platform.h"
#include "read_ahead.h"

namespace tolvex::platform {

namespace {

SOCKET ToSocket(Socket s) { return static_cast<SOCKET>(s); }
WSAEVENT ToEvent(Event e) { return reinterpret_cast<WSAEVENT>(e); }

// What the backend remembers about a socket bound to an event.
struct SocketTrack {
    Socket socket;
    Event event;
    bool connectPending;  // connect completed at once; report it at the next fetch
    bool peerClosed;      // FD_CLOSE has been recorded
    bool endDelivered;    // a read has given 0 bytes since then
    bool broken;          // the connect failed or the peer reset the connection
    bool readPending;     // FD_READ recorded but not yet reported
};

constexpr int kMaxTracked = 16;
SocketTrack tracked[kMaxTracked];

SocketTrack *FindTrack(Socket s) {
    for (SocketTrack &t : tracked) {
        if (t.socket == s && t.event != kNoEvent) return &t;
    }
    return nullptr;
}

SocketTrack *FindTrackByEvent(Event e) {
    for (SocketTrack &t : tracked) {
        if (t.event == e && t.event != kNoEvent) return &t;
    }
    return nullptr;
}

void Forget(SocketTrack *t) {
    if (t != nullptr) *t = SocketTrack{kNoSocket, kNoEvent, false, false, false, false, false};
}

// A reported event asks for the wait to end at once.
bool HasSyntheticEvent(const SocketTrack *t) {
    return t != nullptr && (t->connectPending || t->peerClosed || t->broken || t->readPending);
}

long ToWinsockMask(unsigned mask) {
    long m = 0;
    if (mask & kEventRead) m |= FD_READ;
    if (mask & kEventConnect) m |= FD_CONNECT;
    if (mask & kEventClose) m |= FD_CLOSE;
    return m;
}

unsigned FromWinsockMask(long m) {
    unsigned mask = 0;
    if (m & FD_READ) mask |= kEventRead;
    if (m & FD_CONNECT) mask |= kEventConnect;
    if (m & FD_CLOSE) mask |= kEventClose;
    return mask;
}

std::uint32_t ToInterfaceFlags(u_long f) {
    std::uint32_t flags = 0;
    if (f & IFF_UP) flags |= kInterfaceUp;
    if (f & IFF_BROADCAST) flags |= kInterfaceBroadcast;
    if (f & IFF_LOOPBACK) flags |= kInterfaceLoopback;
    if (f & IFF_POINTTOPOINT) flags |= kInterfacePointToPoint;
    return flags;
}

sockaddr_in ToSocketAddress(std::uint32_t address, std::uint16_t port) {
    sockaddr_in sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    sa.sin_addr.s_addr = address;
    return sa;
}

// Text that may go on the tool's command line: only the given characters,
// 1 to maxLength of them, so that nothing can be quoted or appended.
bool IsPlainArgument(const char *text, const char *allowed, std::size_t maxLength) {
    if (text == nullptr || text[0] == '\0') return false;
    std::size_t n = 0;
    for (; text[n] != '\0'; ++n) {
        if (n >= maxLength || std::strchr(allowed, text[n]) == nullptr) return false;
    }
    return true;
}

bool Append(char *destination, std::size_t capacity, const char *text) {
    std::size_t used = std::strlen(destination);
    std::size_t add = std::strlen(text);
    if (used + add + 1 > capacity) return false;
    std::memcpy(destination + used, text, add + 1);
    return true;
}

}  // namespace

// Winsock counts starts and stops per process. Only the library's own starts
// are stopped, so a close without an open cannot stop the host's Winsock.
namespace {
int startedSockets = 0;
}

bool StartSockets(std::uint16_t requestedVersion, std::uint16_t *grantedVersion) {
    WSADATA data;
    if (WSAStartup(requestedVersion, &data) != 0) return false;
    ++startedSockets;
    *grantedVersion = data.wVersion;
    return true;
}

void StopSockets() {
    if (startedSockets == 0) return;
    --startedSockets;
    WSACleanup();
}

std::uint32_t ParseDottedAddress(const char *text) {
    if (text == nullptr) return kAddressNone;
    return inet_addr(text);
}

bool LookupHost(const char *name, std::uint32_t *address) {
    if (name == nullptr) return false;
    const hostent *host = gethostbyname(name);
    if (host == nullptr || host->h_addrtype != AF_INET || host->h_length != 4 ||
        host->h_addr_list == nullptr || host->h_addr_list[0] == nullptr) {
        return false;
    }
    std::memcpy(address, host->h_addr_list[0], 4);
    return true;
}

Socket OpenStreamSocket() {
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    return s == INVALID_SOCKET ? kNoSocket : static_cast<Socket>(s);
}

Socket OpenDatagramSocket() {
    SOCKET s = WSASocketA(AF_INET, SOCK_DGRAM, IPPROTO_UDP, nullptr, 0, 0);
    return s == INVALID_SOCKET ? kNoSocket : static_cast<Socket>(s);
}

void CloseSocket(Socket s) {
    readahead::Forget(s);
    Forget(FindTrack(s));
    closesocket(ToSocket(s));
}

void ShutdownSocket(Socket s) { shutdown(ToSocket(s), SD_BOTH); }

bool AllowBroadcast(Socket s) {
    BOOL on = TRUE;
    return setsockopt(ToSocket(s), SOL_SOCKET, SO_BROADCAST, reinterpret_cast<const char *>(&on),
                      sizeof on) == 0;
}

bool ListInterfaces(Socket s, InterfaceEntry *entries, int *count) {
    // 20 entries of 76 bytes: the 1520-byte area the query fills.
    static_assert(sizeof(INTERFACE_INFO) == 76, "INTERFACE_INFO layout");
    INTERFACE_INFO list[kMaxInterfaces];
    DWORD returned = 0;
    *count = 0;
    if (WSAIoctl(ToSocket(s), SIO_GET_INTERFACE_LIST, nullptr, 0, list, sizeof list, &returned,
                 nullptr, nullptr) == SOCKET_ERROR) {
        return false;
    }
    int n = static_cast<int>(returned / sizeof(INTERFACE_INFO));
    if (n > kMaxInterfaces) n = kMaxInterfaces;
    for (int i = 0; i < n; ++i) {
        entries[i].flags = ToInterfaceFlags(list[i].iiFlags);
        entries[i].address = list[i].iiAddress.AddressIn.sin_addr.s_addr;
        entries[i].netmask = list[i].iiNetmask.AddressIn.sin_addr.s_addr;
    }
    *count = n;
    return true;
}

Event CreateEvent() {
    WSAEVENT e = WSACreateEvent();
    return e == WSA_INVALID_EVENT ? kNoEvent : reinterpret_cast<Event>(e);
}

void CloseEvent(Event e) {
    Forget(FindTrackByEvent(e));
    WSACloseEvent(ToEvent(e));
}

void ReleaseLeftoverEvents() {
    readahead::Clear();
    for (SocketTrack &t : tracked) {
        if (t.event == kNoEvent) continue;
        closesocket(ToSocket(t.socket));
        WSACloseEvent(ToEvent(t.event));
        Forget(&t);
    }
}

bool BindEvents(Socket s, Event e, unsigned mask) {
    if (WSAEventSelect(ToSocket(s), ToEvent(e), ToWinsockMask(mask)) == SOCKET_ERROR) return false;
    SocketTrack *t = FindTrack(s);
    if (t != nullptr && t->event == e) return true;  // bound again (each datagram read): keep what is known
    if (t == nullptr) {
        for (SocketTrack &free : tracked) {
            if (free.event == kNoEvent) {
                t = &free;
                break;
            }
        }
    }
    // With every slot taken the socket still works; only what is remembered is lost.
    if (t != nullptr) *t = SocketTrack{s, e, false, false, false, false, false};
    return true;
}

WaitOutcome WaitForEvent(Event e, int timeoutMs) {
    const SocketTrack *t = FindTrackByEvent(e);
    if (t != nullptr && readahead::Holds(t->socket)) return WaitOutcome::Signalled;
    if (HasSyntheticEvent(t)) return WaitOutcome::Signalled;
    WSAEVENT handle = ToEvent(e);
    DWORD limit = timeoutMs < 0 ? 0 : static_cast<DWORD>(timeoutMs);
    DWORD r = WSAWaitForMultipleEvents(1, &handle, FALSE, limit, FALSE);
    if (r == WSA_WAIT_EVENT_0) return WaitOutcome::Signalled;
    if (r == WSA_WAIT_TIMEOUT) return WaitOutcome::TimedOut;
    return WaitOutcome::Failed;
}

bool FetchEvents(Socket s, Event e, unsigned *events) {
    // Buffered bytes come first; what Winsock has recorded meanwhile stays
    // recorded (and the event signalled) for the fetch after them.
    if (readahead::Holds(s)) {
        const SocketTrack *t = FindTrack(s);
        if (t != nullptr && t->event == e && !t->connectPending) {
            *events = kEventRead;
            return true;
        }
    }
    WSANETWORKEVENTS occurred;
    if (WSAEnumNetworkEvents(ToSocket(s), ToEvent(e), &occurred) == SOCKET_ERROR) return false;
    unsigned mask = FromWinsockMask(occurred.lNetworkEvents);
    SocketTrack *t = FindTrack(s);
    if (t != nullptr) {
        const bool connectNow = (mask & kEventConnect) || t->connectPending;
        t->connectPending = false;
        if (((mask & kEventConnect) && occurred.iErrorCode[FD_CONNECT_BIT] != 0) ||
            ((mask & kEventClose) && occurred.iErrorCode[FD_CLOSE_BIT] != 0)) {
            t->broken = true;
        }
        if (mask & kEventClose) t->peerClosed = true;
        // FD_READ is not recorded again before the next recv: keep it.
        if (mask & kEventRead) t->readPending = true;
        if (connectNow) {
            mask = kEventConnect;  // alone; what came with it is reported next
        } else if (t->broken) {
            mask = kEventClose;
        } else if (t->peerClosed) {
            // Read until a read gives 0 bytes, then the close alone.
            mask = t->endDelivered ? kEventClose : kEventRead;
        } else {
            mask = t->readPending ? kEventRead : 0;
        }
        if (mask & kEventRead) t->readPending = false;
    }
    *events = mask;
    return true;
}

ConnectOutcome StartConnect(Socket s, std::uint32_t address, std::uint16_t port) {
    readahead::Clear();
    sockaddr_in sa = ToSocketAddress(address, port);
    if (connect(ToSocket(s), reinterpret_cast<const sockaddr *>(&sa), sizeof sa) == 0) {
        if (SocketTrack *t = FindTrack(s)) t->connectPending = true;
        return ConnectOutcome::Started;
    }
    int error = WSAGetLastError();
    if (error == WSAEWOULDBLOCK) return ConnectOutcome::Started;
    if (error == WSAECONNREFUSED) {
        if (SocketTrack *t = FindTrack(s)) {
            t->connectPending = true;
            t->broken = true;
        }
        return ConnectOutcome::Started;
    }
    return ConnectOutcome::Failed;
}

int Send(Socket s, const void *data, int count, int timeoutMs) {
    const char *next = static_cast<const char *>(data);
    int left = count;
    while (left > 0) {
        int n = send(ToSocket(s), next, left, 0);
        if (n != SOCKET_ERROR) {
            next += n;
            left -= n;
            continue;
        }
        if (WSAGetLastError() != WSAEWOULDBLOCK) return -1;
        // No room: wait until the socket is writable again.
        fd_set writable;
        FD_ZERO(&writable);
        FD_SET(ToSocket(s), &writable);
        timeval limit{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
        if (select(0, nullptr, &writable, nullptr, &limit) != 1) return -1;
    }
    return count;
}

int Receive(Socket s, void *buffer, int capacity) {
    const int n = readahead::Receive(s, buffer, capacity, [](Socket socket, void *area, int size) {
        const int got = recv(ToSocket(socket), static_cast<char *>(area), size, 0);
        return got == SOCKET_ERROR ? -1 : got;
    });
    if (n < 0) return -1;
    if (n == 0 && capacity > 0) {
        if (SocketTrack *t = FindTrack(s)) {
            t->peerClosed = true;
            t->endDelivered = true;
        }
    }
    return n;
}

SendToOutcome SendTo(Socket s, std::uint32_t address, std::uint16_t port, const void *data,
                     int count, int *sent) {
    sockaddr_in sa = ToSocketAddress(address, port);
    int n = sendto(ToSocket(s), static_cast<const char *>(data), count, 0,
                   reinterpret_cast<const sockaddr *>(&sa), sizeof sa);
    if (n == SOCKET_ERROR) {
        return WSAGetLastError() == WSAEWOULDBLOCK ? SendToOutcome::WouldBlock
                                                   : SendToOutcome::Failed;
    }
    *sent = n;
    return SendToOutcome::Sent;
}

int ReceiveFrom(Socket s, void *buffer, int capacity, std::uint32_t *source) {
    sockaddr_in from;
    std::memset(&from, 0, sizeof from);
    int fromLength = sizeof from;
    // A datagram longer than the buffer fails with WSAEMSGSIZE.
    int n = recvfrom(ToSocket(s), static_cast<char *>(buffer), capacity, 0,
                     reinterpret_cast<sockaddr *>(&from), &fromLength);
    if (n == SOCKET_ERROR) return -1;
    *source = from.sin_addr.s_addr;
    return n;
}

void SleepMs(int milliseconds) { Sleep(milliseconds < 0 ? 0 : static_cast<DWORD>(milliseconds)); }

bool StartNeighbourEntryTool(const char *address, const char *mac) {
    if (!IsPlainArgument(address, "0123456789ABCDEF.", 16) ||
        !IsPlainArgument(mac, "0123456789ABCDEF-:", 17)) {
        return false;
    }
    // The system's own tool by its full path: a bare name would be searched in
    // the application's and the current folder first.
    char folder[MAX_PATH];
    UINT length = GetSystemDirectoryA(folder, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return false;
    char program[MAX_PATH + 16] = "";
    if (!Append(program, sizeof program, folder) || !Append(program, sizeof program, "\\arp.exe")) {
        return false;
    }
    char commandLine[MAX_PATH + 64] = "\"";
    if (!Append(commandLine, sizeof commandLine, program) ||
        !Append(commandLine, sizeof commandLine, "\" -s ") ||
        !Append(commandLine, sizeof commandLine, address) ||
        !Append(commandLine, sizeof commandLine, " ") ||
        !Append(commandLine, sizeof commandLine, mac)) {
        return false;
    }
    STARTUPINFOA startup;
    std::memset(&startup, 0, sizeof startup);
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
    PROCESS_INFORMATION process;
    std::memset(&process, 0, sizeof process);
    // Hidden, no handles inherited, run from the system folder, not awaited.
    if (!CreateProcessA(program, commandLine, nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                        folder, &startup, &process)) {
        return false;
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return true;
}

}  // namespace tolvex::platform
