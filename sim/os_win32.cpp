// Windows backend of os.h: Winsock 2 (started once for the process), WSAPoll,
// a UDP socket connected to itself as waker, console control events.
#ifndef _WIN32_WINNT
#define _WIN32_WINNT 0x0601
#endif
// winsock2.h before windows.h.
#include <winsock2.h>

#include <ws2tcpip.h>

#include <windows.h>

#include <condition_variable>
#include <cstring>
#include <ctime>
#include <mutex>

#ifndef WSA_FLAG_NO_HANDLE_INHERIT
// SDK headers that lack this flag get it here, because OpenSocket passes it for every socket it
// creates.
#define WSA_FLAG_NO_HANDLE_INHERIT 0x80
#endif

#include "os.h"

namespace tolvexsim::os {

namespace {

struct SocketLayer {
    SocketLayer() {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
    }
    ~SocketLayer() { WSACleanup(); }
};
// Constructed at namespace scope, so Winsock is started before main runs and released once at
// exit. Another static initializer must not rely on it, since their order across source files is
// not fixed.
const SocketLayer socketLayer;

SOCKET Raw(Socket s) { return static_cast<SOCKET>(s); }

// The address is taken in network byte order, as ParseAddress yields it. The port comes in host
// order and is swapped here: 8080 (0x1F90) is stored as the bytes 1F 90.
sockaddr_in MakeAddress(std::uint32_t address, std::uint16_t port) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    sa.sin_addr.s_addr = address;
    return sa;
}

Socket OpenSocket(int type, int protocol, bool blocking) {
    // The no-inherit flag applies from creation on, so a process started by another thread at that
    // moment cannot pick up the handle.
    SOCKET s = WSASocketW(AF_INET, type, protocol, nullptr, 0,
                          WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
    if (s == INVALID_SOCKET) return kNoSocket;
    u_long nonBlocking = blocking ? 0 : 1;
    ioctlsocket(s, FIONBIO, &nonBlocking);
    return static_cast<Socket>(s);
}

std::mutex stopMutex;
std::condition_variable stopChanged;
// Guarded by stopMutex. Empty means that no stop was requested yet, so a reason must not be an
// empty string.
std::string stopReason;

void SetStop(const char *reason) {
    {
        std::lock_guard<std::mutex> lock(stopMutex);
        // The first reason wins: after a Ctrl+C, a later RequestStop still leaves WaitForStop
        // returning "Ctrl+C".
        if (stopReason.empty()) stopReason = reason;
    }
    stopChanged.notify_all();
}

// Windows calls this on a separate thread, not in a signal context, so taking the mutex is
// allowed. Returning TRUE for Ctrl+C or Ctrl+Break keeps the default handler, which would end the
// process, from running.
BOOL WINAPI OnConsoleEvent(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT: SetStop("Ctrl+C"); return TRUE;
        case CTRL_BREAK_EVENT: SetStop("Ctrl+Break"); return TRUE;
        case CTRL_CLOSE_EVENT: SetStop("console closed"); return TRUE;
        default: SetStop("session ending"); return TRUE;
    }
}

// One argument as the C runtime splits a command line again: quoted when it
// holds a blank or a quote; backslashes doubled before a quote.
std::string Quote(const std::string &argument) {
    // An empty argument is quoted too, or it would vanish from the command line.
    if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string::npos)
        return argument;
    std::string out = "\"";
    // Backslashes are held back until the next character shows whether they stand before a quote.
    // Elsewhere they are literal and must not be doubled.
    size_t backslashes = 0;
    for (char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if (c == '"') {
            // One backslash before a quote becomes 2 * 1 + 1 = 3, which the reader turns back into
            // one backslash and a literal quote.
            out.append(2 * backslashes + 1, '\\');
        } else {
            out.append(backslashes, '\\');
        }
        backslashes = 0;
        out += c;
    }
    out.append(2 * backslashes, '\\');
    out += '"';
    return out;
}

}  // namespace

// Reads the calling thread's last Winsock error, so it has to run right after the failed call,
// before another one replaces the code.
Error LastError() {
    switch (WSAGetLastError()) {
        case WSAEWOULDBLOCK: return Error::WouldBlock;
        case WSAEINTR: return Error::Interrupted;
        case WSAECONNREFUSED: return Error::Refused;
        case WSAEADDRINUSE: return Error::AddressInUse;
        case WSAECONNABORTED: return Error::Aborted;
        default: return Error::Other;
    }
}

std::string ErrorText(const char *what) {
    const int code = WSAGetLastError();
    char text[256] = "";
    // The inserts are ignored because no arguments are passed for placeholders in a system
    // message. If no text is found, the buffer stays empty and the number is reported instead.
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                   static_cast<DWORD>(code), 0, text, sizeof text, nullptr);
    std::string message = text;
    while (!message.empty() &&
           (message.back() == '\n' || message.back() == '\r' || message.back() == ' '))
        message.pop_back();
    return std::string(what) + ": " + (message.empty() ? "error " + std::to_string(code) : message);
}

bool ParseAddress(const std::string &dotted, std::uint32_t *address) {
    in_addr parsed{};
    // Only 1 means a valid dotted address. Host names fail here, and *address is then left
    // untouched.
    if (inet_pton(AF_INET, dotted.c_str(), &parsed) != 1) return false;
    *address = parsed.s_addr;
    return true;
}

std::string FormatAddress(std::uint32_t address) {
    in_addr a{};
    a.s_addr = address;
    char text[INET_ADDRSTRLEN] = "?";
    inet_ntop(AF_INET, &a, text, sizeof text);
    return text;
}

// SO_EXCLUSIVEADDRUSE: no other socket can bind the port while this one
// holds it (SO_REUSEADDR on Windows would let another socket take it).
Socket OpenStream(bool blocking, bool reuse) {
    Socket s = OpenSocket(SOCK_STREAM, IPPROTO_TCP, blocking);
    // The option has to be set before Bind, since it governs how the port is claimed.
    if (s != kNoSocket && reuse) {
        BOOL one = TRUE;
        setsockopt(Raw(s), SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char *>(&one),
                   sizeof one);
    }
    return s;
}

Socket OpenDatagram(bool reuse) {
    Socket s = OpenSocket(SOCK_DGRAM, IPPROTO_UDP, false);
    if (s != kNoSocket && reuse) {
        BOOL one = TRUE;
        setsockopt(Raw(s), SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char *>(&one),
                   sizeof one);
    }
    return s;
}

// Resetting the caller's handle makes a second Close harmless, so failure paths can close without
// checking what was opened.
void Close(Socket &s) {
    if (s != kNoSocket) closesocket(Raw(s));
    s = kNoSocket;
}

void CloseWithReset(Socket &s) {
    if (s == kNoSocket) return;
    linger abort{1, 0};
    setsockopt(Raw(s), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char *>(&abort), sizeof abort);
    Close(s);
}

bool Bind(Socket s, std::uint32_t address, std::uint16_t port) {
    sockaddr_in sa = MakeAddress(address, port);
    return bind(Raw(s), reinterpret_cast<sockaddr *>(&sa), sizeof sa) == 0;
}

bool Listen(Socket s, int backlog) { return listen(Raw(s), backlog) == 0; }

bool LocalEndpoint(Socket s, std::uint32_t *address, std::uint16_t *port) {
    sockaddr_in sa{};
    int length = sizeof sa;
    if (getsockname(Raw(s), reinterpret_cast<sockaddr *>(&sa), &length) != 0) return false;
    if (address) *address = sa.sin_addr.s_addr;
    if (port) *port = ntohs(sa.sin_port);
    return true;
}

bool LocalPort(Socket s, std::uint16_t *port) { return LocalEndpoint(s, nullptr, port); }

Socket Accept(Socket listener, std::uint32_t *peerAddress, std::uint16_t *peerPort) {
    sockaddr_in peer{};
    int length = sizeof peer;
    SOCKET s = accept(Raw(listener), reinterpret_cast<sockaddr *>(&peer), &length);
    if (s == INVALID_SOCKET) return kNoSocket;
    // An accepted socket does not go through OpenSocket, so its inheritance is switched off
    // separately.
    SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, 0);
    u_long nonBlocking = 1;
    ioctlsocket(s, FIONBIO, &nonBlocking);
    BOOL one = TRUE;
    // Small writes go out at once instead of waiting for the acknowledgement of earlier data.
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char *>(&one), sizeof one);
    *peerAddress = peer.sin_addr.s_addr;
    *peerPort = ntohs(peer.sin_port);
    return static_cast<Socket>(s);
}

// On a non-blocking socket false can also mean that the connect is still under way; LastError then
// gives WouldBlock.
bool Connect(Socket s, std::uint32_t address, std::uint16_t port) {
    sockaddr_in sa = MakeAddress(address, port);
    return connect(Raw(s), reinterpret_cast<sockaddr *>(&sa), sizeof sa) == 0;
}

long Send(Socket s, const char *data, std::size_t size) {
    return send(Raw(s), data, static_cast<int>(size), 0);
}

long Receive(Socket s, char *buffer, std::size_t size) {
    return recv(Raw(s), buffer, static_cast<int>(size), 0);
}

void ShutdownWrite(Socket s) { shutdown(Raw(s), SD_SEND); }

long SendTo(Socket s, const char *data, std::size_t size, std::uint32_t address,
            std::uint16_t port) {
    sockaddr_in sa = MakeAddress(address, port);
    return sendto(Raw(s), data, static_cast<int>(size), 0, reinterpret_cast<sockaddr *>(&sa),
                  sizeof sa);
}

long ReceiveFrom(Socket s, char *buffer, std::size_t size, std::uint32_t *address,
                 std::uint16_t *port) {
    sockaddr_in from{};
    int length = sizeof from;
    int got = recvfrom(Raw(s), buffer, static_cast<int>(size), 0,
                       reinterpret_cast<sockaddr *>(&from), &length);
    // Winsock fills the buffer but reports an error when a datagram is too long. It becomes a
    // normal result here: 600 bytes read into a 512-byte buffer return 512, and the rest is lost.
    if (got == SOCKET_ERROR && WSAGetLastError() == WSAEMSGSIZE)
        got = static_cast<int>(size);  // cut datagram
    if (got >= 0) {
        *address = from.sin_addr.s_addr;
        *port = ntohs(from.sin_port);
    }
    return got;
}

int Poll(PollEntry *entries, int count, int timeoutMs) {
    WSAPOLLFD fds[8];
    // The bound protects the fixed array above. Callers get -1 with their revents unchanged.
    if (count < 0 || count > 8) return -1;
    for (int i = 0; i < count; ++i) {
        short events = 0;
        if (entries[i].events & kReadable) events |= POLLRDNORM;
        if (entries[i].events & kWritable) events |= POLLWRNORM;
        fds[i].fd = Raw(entries[i].socket);
        fds[i].events = events;
        fds[i].revents = 0;
    }
    int n = WSAPoll(fds, static_cast<ULONG>(count), timeoutMs < 0 ? -1 : timeoutMs);
    for (int i = 0; i < count; ++i) {
        unsigned got = 0;
        // Hangup and errors count as readable, so the caller goes on to read and learns the cause
        // from that call.
        if (fds[i].revents & (POLLRDNORM | POLLHUP | POLLERR | POLLNVAL)) got |= kReadable;
        if (fds[i].revents & (POLLWRNORM | POLLERR | POLLHUP)) got |= kWritable;
        // Only requested events are reported: a hangup on an entry that asks for kWritable alone
        // gives kWritable, not both.
        entries[i].revents = got & entries[i].events;
    }
    return n == SOCKET_ERROR ? -1 : n;
}

// Binding to loopback port 0 lets the system pick a free port, which is read back and connected
// to. Once connected, the socket takes datagrams only from its own address, so other senders
// cannot wake it.
bool Waker::Open(std::string *error) {
    read_ = OpenSocket(SOCK_DGRAM, IPPROTO_UDP, false);
    std::uint16_t port = 0;
    const std::uint32_t loopback = htonl(INADDR_LOOPBACK);
    if (read_ == kNoSocket || !Bind(read_, loopback, 0) || !LocalPort(read_, &port)) {
        // The text is built before Close, which could replace the error code.
        if (error) *error = ErrorText("waker socket");
        Close();
        return false;
    }
    sockaddr_in self = MakeAddress(loopback, port);
    if (connect(Raw(read_), reinterpret_cast<sockaddr *>(&self), sizeof self) != 0) {
        if (error) *error = ErrorText("waker socket");
        Close();
        return false;
    }
    return true;
}

void Waker::Close() { os::Close(read_); }

void Waker::Wake() {
    const char byte = 1;
    // The queued datagram keeps the socket readable until Drain. The result can be ignored: if the
    // queue is full, the socket is readable already.
    send(Raw(read_), &byte, 1, 0);
}

void Waker::Drain() {
    char drain[16];
    // Several wakes collapse into one drain. The loop ends because the socket is non-blocking and
    // recv fails once the queue is empty.
    while (recv(Raw(read_), drain, sizeof drain, 0) > 0) {
    }
}

void PrepareStop() { SetConsoleCtrlHandler(OnConsoleEvent, TRUE); }

std::string WaitForStop() {
    std::unique_lock<std::mutex> lock(stopMutex);
    // The predicate also covers a stop that came before this wait. The reason is never cleared, so
    // later calls return at once.
    stopChanged.wait(lock, [] { return !stopReason.empty(); });
    return stopReason;
}

void RequestStop() { SetStop("stop requested"); }

// Blocks until the program ends and returns its exit code, or -1 when it could not be started.
int RunProgram(const std::vector<std::string> &command, std::string *error) {
    if (command.empty()) {
        if (error) *error = "no program given";
        return -1;
    }
    std::string line;
    // Windows takes one command line, not a list: tool, a b and an empty argument become tool "a
    // b" "".
    for (const std::string &argument : command) line += (line.empty() ? "" : " ") + Quote(argument);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // No handle is inherited: the program gets none of the simulator's sockets.
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process)) {
        if (error)
            *error = command[0] + ": cannot start (error " + std::to_string(GetLastError()) + ")";
        return -1;
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    // Both handles belong to the caller after a successful start, including the thread handle that
    // is not used here.
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return static_cast<int>(code);
}

// Whole days drop out: 90061 is one day plus 3661 seconds and gives 01:01:01.
std::string UtcTimeOfDay(long long secondsSinceEpoch) {
    std::time_t seconds = static_cast<std::time_t>(secondsSinceEpoch);
    std::tm tm{};
    gmtime_s(&tm, &seconds);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%H:%M:%S", &tm);
    return stamp;
}

}  // namespace tolvexsim::os
