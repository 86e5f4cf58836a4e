// The TCP primitives of one board exchange. Each wait lasts at most
// IoTimeoutMs; a primitive that fails has released the connection.
#include "link.h"
#include "tolvex.h"
#include "trace.h"

namespace tolvex {

namespace {
constexpr unsigned kLinkEvents = platform::kEventRead | platform::kEventConnect | platform::kEventClose;

// Closes the connection of a failed read or send and returns `code`.
int DropConnection(int code) {
    CloseLinkHandles();
    LinkState = kReady;
    return code;
}

// The steps of a connect, each with its own code, up to the connect event:
// 0, or the code of the step that failed, with what it opened left for the
// caller to close.
int OpenConnection(std::uint32_t destination, int port) {
    LinkSocket = platform::OpenStreamSocket();
    if (LinkSocket == platform::kNoSocket) return ERR_SOCKET;
    LinkEvent = platform::CreateEvent();
    if (LinkEvent == platform::kNoEvent) return ERR_WSACREATEEVENT;
    if (!platform::BindEvents(LinkSocket, LinkEvent, kLinkEvents)) return ERR_EVENTSELECT;
    if (platform::StartConnect(LinkSocket, destination, static_cast<std::uint16_t>(port & 0xFFFF)) !=
        platform::ConnectOutcome::Started) {
        return ERR_CONNECT;
    }
    if (platform::WaitForEvent(LinkEvent, IoTimeoutMs) == platform::WaitOutcome::TimedOut) {
        return ERR_TIMEOUT_ONCONNECTION;
    }
    unsigned events = 0;
    if (!platform::FetchEvents(LinkSocket, LinkEvent, &events)) return ERR_NETWORKEVENT_ONCONNECTION;
    if ((events & platform::kEventConnect) == 0) return ERR_UNEXPECTEDEVENT_ONCONNECTION;
    return 0;
}

// One wait, one event fetch, one read of at most `capacity` bytes.
int ReceiveInto(unsigned char *destination, int capacity, int *count) {
    if (LinkState != kTcpConnected) return ERR_ILLEGALSTATE_ONREAD;
    if (platform::WaitForEvent(LinkEvent, IoTimeoutMs) == platform::WaitOutcome::TimedOut) {
        return DropConnection(ERR_TIMEOUT_ONREAD);
    }
    unsigned events = 0;
    if (!platform::FetchEvents(LinkSocket, LinkEvent, &events)) {
        return DropConnection(ERR_NETWORKEVENT_ONREAD);
    }
    if ((events & platform::kEventRead) == 0) return DropConnection(ERR_UNEXPECTEDEVENT_ONREAD);
    int received = platform::Receive(LinkSocket, destination, capacity);
    if (received < 0) return DropConnection(ERR_RECVFAIL);
    trace::Received(destination, received);
    *count = received;
    return 0;
}
}  // namespace

void CloseLinkHandles() {
    if (LinkSocket != platform::kNoSocket) {
        platform::CloseSocket(LinkSocket);
        LinkSocket = platform::kNoSocket;
    }
    if (LinkEvent != platform::kNoEvent) {
        platform::CloseEvent(LinkEvent);
        LinkEvent = platform::kNoEvent;
    }
}

int TcpConnect(const char *address, int port) {
    if (LinkState != kReady) return ERR_ILLEGALSTATE_ONCONNECTION;
    std::uint32_t destination = 0;
    if (!ResolveAddress(address, &destination)) return ERR_GETHOSTBYNAME;
    trace::Connect(destination, port);
    const int result = OpenConnection(destination, port);
    if (result != 0) {
        CloseLinkHandles();
        return result;
    }
    LinkState = kTcpConnected;
    return 0;
}

int TcpSend(const char *bytes, int count) {
    if (LinkState != kTcpConnected) return ERR_ILLEGALSTATE_ONWRITE;
    // All bytes go out or the send fails: a command cut short is never success.
    if (bytes == nullptr || platform::Send(LinkSocket, bytes, count, IoTimeoutMs) < 0) {
        return DropConnection(ERR_SENDERR);
    }
    trace::Sent(bytes, count);
    return 0;
}

int TcpReceive(unsigned char *destination, int *count) {
    return ReceiveInto(destination, kReceiveBufferSize, count);
}

int TcpReceiveAvailable(unsigned char *destination, int capacity, int *count) {
    return ReceiveInto(destination, capacity, count);
}

int TcpRelease() {
    if (LinkState != kTcpConnected) return ERR_ILLEGALSTATE_ONRELSEASE;
    LinkState = kReady;
    platform::ShutdownSocket(LinkSocket);
    CloseLinkHandles();
    return 0;
}

}  // namespace tolvex
