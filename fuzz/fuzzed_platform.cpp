#include "fuzzed_platform.h"

#include <arpa/inet.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace fuzzedplatform {
namespace {

using tolvex::platform::ConnectOutcome;
using tolvex::platform::Event;
using tolvex::platform::InterfaceEntry;
using tolvex::platform::kEventClose;
using tolvex::platform::kEventConnect;
using tolvex::platform::kEventRead;
using tolvex::platform::kNoEvent;
using tolvex::platform::kNoSocket;
using tolvex::platform::SendToOutcome;
using tolvex::platform::Socket;
using tolvex::platform::WaitOutcome;

// What a connect does, chosen by one control byte when the stream socket is
// opened (values 0..8 of the byte's low 5 bits; anything else succeeds).
enum ConnectPlan {
    kSocketFails,
    kEventFails,
    kBindFails,
    kConnectFails,
    kConnectTimesOut,
    kConnectFetchFails,
    kNoConnectEvent,
    kConnectWaitFails,  // the wait reports failure; the fetch then finds the connect
    kConnectOk,
};

// What one read step does, chosen by the low 4 bits of a control byte; the
// high 4 bits pick the largest chunk (kChunkLimits).
enum ReadPlan {
    kReadData,
    kReadTimesOut,
    kReadFetchFails,
    kReadCloseOnly,
    kReadFails,
    kReadWaitFails,  // the wait reports failure, then data as usual
};

// Datagram socket plans, one control byte when the socket is opened.
enum DatagramPlan { kDatagramOk,
                    kDatagramSocketFails,
                    kDatagramEventFails,
                    kSendToFails,
                    kSendToBlocks,
                    kSendToShort };
// Datagram receive plans, one control byte at each event registration.
enum DatagramReceivePlan { kDatagramData,
                           kDatagramTimesOut,
                           kDatagramFetchFails,
                           kDatagramNoRead,
                           kDatagramBindFails };

constexpr int kChunkLimits[16] = {1, 2, 3, 4, 5, 7, 8, 13, 16, 25, 32, 50, 64, 85, 100, 112};

struct SocketSlot {
    Socket id;
    bool stream;
    bool connectStarted;
    bool connected;
    bool readPending;  // a fetch reported read; the receive has not come yet
    int eofStage;      // 0: bytes or end not yet seen; 1: the 0-byte read was reported
    ConnectPlan connectPlan;
    ReadPlan readPlan;
    int chunkLimit;
    DatagramPlan datagramPlan;
    DatagramReceivePlan receivePlan;
};

struct EventSlot {
    Event id;
    Socket bound;
};

std::vector<std::uint8_t> board;
std::size_t boardUsed = 0;
std::vector<std::uint8_t> control;
std::size_t controlUsed = 0;
StreamEnd streamEnd = StreamEnd::Close;
std::vector<InterfaceEntry> interfaces;

std::vector<SocketSlot> sockets;
std::vector<EventSlot> events;
Socket nextSocket = 100;
Event nextEvent = 1;
Seen seen;
std::vector<std::uint8_t> deliveredOnConnection;
std::vector<std::uint8_t> deliveredInTotal;
std::vector<std::string> sent;
std::vector<std::uint32_t> datagramSources;

bool NextControl(std::uint8_t *value) {
    if (controlUsed >= control.size()) return false;
    *value = control[controlUsed++];
    return true;
}

std::size_t BoardLeft() { return board.size() - boardUsed; }

SocketSlot *FindSocket(Socket s) {
    for (SocketSlot &slot : sockets) {
        if (slot.id == s) return &slot;
    }
    return nullptr;
}

SocketSlot &OpenSocketSlot(Socket s, const char *what) {
    SocketSlot *slot = FindSocket(s);
    if (slot == nullptr) Fail(what);
    return *slot;
}

EventSlot &OpenEventSlot(Event e, const char *what) {
    for (EventSlot &slot : events) {
        if (slot.id == e) return slot;
    }
    Fail(what);
}

SocketSlot &BoundSocket(Event e, const char *what) {
    EventSlot &event = OpenEventSlot(e, what);
    return OpenSocketSlot(event.bound, what);
}

Socket AddSocket(bool stream) {
    SocketSlot slot{};
    slot.id = nextSocket++;
    slot.stream = stream;
    slot.connectPlan = kConnectOk;
    slot.readPlan = kReadData;
    slot.chunkLimit = 1 << 30;
    sockets.push_back(slot);
    ++seen.socketsOpen;
    return slot.id;
}

void Reset() {
    sockets.clear();
    events.clear();
    seen = Seen{};
    deliveredOnConnection.clear();
    deliveredInTotal.clear();
    sent.clear();
    datagramSources.clear();
    board.clear();
    control.clear();
    boardUsed = 0;
    controlUsed = 0;
}

}  // namespace

void Fail(const char *what) {
    std::fprintf(stderr, "fuzzed platform: %s\n", what);
    std::abort();
}

void Load(Input &input) {
    std::size_t controlSize = input.Param();
    const std::size_t rest = input.size - input.used;
    if (controlSize > rest) controlSize = rest;
    const std::uint8_t *start = input.data + input.used;
    Load(start, rest - controlSize, start + (rest - controlSize), controlSize);
    input.used = input.size;
}

void Load(const std::uint8_t *boardBytes, std::size_t boardSize, const std::uint8_t *controlBytes,
          std::size_t controlSize) {
    Reset();
    board.assign(boardBytes, boardBytes + boardSize);
    control.assign(controlBytes, controlBytes + controlSize);
}

void SetStreamEnd(StreamEnd end) { streamEnd = end; }
void SetInterfaces(const std::vector<InterfaceEntry> &list) { interfaces = list; }
const Seen &Observed() { return seen; }
const std::vector<std::uint8_t> &DeliveredOnConnection() { return deliveredOnConnection; }
const std::vector<std::uint8_t> &DeliveredInTotal() { return deliveredInTotal; }
const std::vector<std::string> &SentPerConnection() { return sent; }
const std::vector<std::uint32_t> &DatagramSources() { return datagramSources; }

}  // namespace fuzzedplatform

namespace tolvex::platform {
using namespace fuzzedplatform;

bool StartSockets(std::uint16_t requested, std::uint16_t *granted) {
    *granted = requested;
    return true;
}
void StopSockets() {}
std::uint32_t ParseDottedAddress(const char *text) { return inet_addr(text); }
bool LookupHost(const char *, std::uint32_t *) { return false; }  // never a name lookup

Socket OpenStreamSocket() {
    std::uint8_t c = 0;
    ConnectPlan plan = kConnectOk;
    if (NextControl(&c) && (c & 0x1F) < kConnectOk) plan = static_cast<ConnectPlan>(c & 0x1F);
    if (plan == kSocketFails) return kNoSocket;
    Socket s = AddSocket(true);
    FindSocket(s)->connectPlan = plan;
    deliveredOnConnection.clear();
    seen.closedByBoard = false;
    return s;
}

Socket OpenDatagramSocket() {
    std::uint8_t c = 0;
    DatagramPlan plan = kDatagramOk;
    if (NextControl(&c) && (c & 0x0F) <= kSendToShort) plan = static_cast<DatagramPlan>(c & 0x0F);
    if (plan == kDatagramSocketFails) return kNoSocket;
    Socket s = AddSocket(false);
    FindSocket(s)->datagramPlan = plan;
    ++seen.datagramSockets;
    return s;
}

void CloseSocket(Socket s) {
    OpenSocketSlot(s, "close of a socket that is not open");
    for (std::size_t i = 0; i < sockets.size(); ++i) {
        if (sockets[i].id == s) {
            sockets.erase(sockets.begin() + static_cast<long>(i));
            break;
        }
    }
    for (EventSlot &e : events) {
        if (e.bound == s) e.bound = kNoSocket;
    }
    --seen.socketsOpen;
}

void ShutdownSocket(Socket s) { OpenSocketSlot(s, "shutdown of a socket that is not open"); }

bool AllowBroadcast(Socket s) {
    Require(!OpenSocketSlot(s, "broadcast permission on a closed socket").stream,
            "broadcast permission on a stream socket");
    return true;
}

bool ListInterfaces(Socket s, InterfaceEntry *entries, int *count) {
    OpenSocketSlot(s, "interface query on a closed socket");
    if (interfaces.size() > static_cast<std::size_t>(kMaxInterfaces)) return false;
    for (std::size_t i = 0; i < interfaces.size(); ++i) entries[i] = interfaces[i];
    *count = static_cast<int>(interfaces.size());
    return true;
}

Event CreateEvent() {
    // The event belongs to the socket opened last.
    Require(!sockets.empty(), "event created without a socket");
    const SocketSlot &last = sockets.back();
    if (last.stream && last.connectPlan == kEventFails) return kNoEvent;
    if (!last.stream && last.datagramPlan == kDatagramEventFails) return kNoEvent;
    events.push_back(EventSlot{nextEvent, kNoSocket});
    ++seen.eventsOpen;
    return nextEvent++;
}

void CloseEvent(Event e) {
    OpenEventSlot(e, "close of an event that is not open");
    for (std::size_t i = 0; i < events.size(); ++i) {
        if (events[i].id == e) {
            events.erase(events.begin() + static_cast<long>(i));
            break;
        }
    }
    --seen.eventsOpen;
}

// Between calls nothing may be open: a leftover here is a leak of the call before.
void ReleaseLeftoverEvents() { Require(events.empty(), "an event still open when the library opens"); }

bool BindEvents(Socket s, Event e, unsigned mask) {
    SocketSlot &socket = OpenSocketSlot(s, "events bound to a closed socket");
    EventSlot &event = OpenEventSlot(e, "closed event bound to a socket");
    event.bound = s;
    if (socket.stream) {
        Require(mask == (kEventRead | kEventConnect | kEventClose), "stream events other than read, connect, close");
        return socket.connectPlan != kBindFails;
    }
    Require((mask & kEventRead) != 0, "datagram receive without the read event");
    std::uint8_t c = 0;
    socket.receivePlan = kDatagramData;
    if (NextControl(&c) && (c & 0x0F) <= kDatagramBindFails) {
        socket.receivePlan = static_cast<DatagramReceivePlan>(c & 0x0F);
    }
    return socket.receivePlan != kDatagramBindFails;
}

ConnectOutcome StartConnect(Socket s, std::uint32_t, std::uint16_t) {
    SocketSlot &socket = OpenSocketSlot(s, "connect on a closed socket");
    Require(socket.stream && !socket.connectStarted, "connect started twice");
    socket.connectStarted = true;
    ++seen.connects;
    sent.emplace_back();
    if (socket.connectPlan == kConnectFails) return ConnectOutcome::Failed;
    return ConnectOutcome::Started;
}

WaitOutcome WaitForEvent(Event e, int timeoutMs) {
    Require(timeoutMs > 0, "wait without a time limit");
    SocketSlot &socket = BoundSocket(e, "wait on an event without an open socket");
    if (!socket.stream) {
        if (socket.receivePlan == kDatagramTimesOut || BoardLeft() == 0) return WaitOutcome::TimedOut;
        return WaitOutcome::Signalled;
    }
    Require(socket.connectStarted, "wait before connect");
    if (!socket.connected) {
        if (socket.connectPlan == kConnectTimesOut) return WaitOutcome::TimedOut;
        if (socket.connectPlan == kConnectWaitFails) return WaitOutcome::Failed;
        return WaitOutcome::Signalled;
    }
    socket.readPlan = kReadData;
    socket.chunkLimit = 1 << 30;
    std::uint8_t c = 0;
    if (NextControl(&c)) {
        const int low = c & 0x0F;
        if (low <= kReadWaitFails) socket.readPlan = static_cast<ReadPlan>(low);
        socket.chunkLimit = kChunkLimits[c >> 4];
    }
    if (socket.readPlan == kReadTimesOut) return WaitOutcome::TimedOut;
    if (socket.readPlan == kReadData && BoardLeft() == 0 && streamEnd == StreamEnd::Stall) {
        return WaitOutcome::TimedOut;
    }
    if (socket.readPlan == kReadWaitFails) {
        socket.readPlan = kReadData;
        return WaitOutcome::Failed;
    }
    return WaitOutcome::Signalled;
}

bool FetchEvents(Socket s, Event e, unsigned *out) {
    SocketSlot &socket = OpenSocketSlot(s, "events fetched for a closed socket");
    Require(OpenEventSlot(e, "events fetched from a closed event").bound == s, "event not bound to the socket");
    *out = 0;
    if (!socket.stream) {
        if (socket.receivePlan == kDatagramFetchFails) return false;
        if (socket.receivePlan != kDatagramNoRead) *out = kEventRead;
        return true;
    }
    if (!socket.connected) {
        if (socket.connectPlan == kConnectFetchFails) return false;
        if (socket.connectPlan == kNoConnectEvent) {
            *out = kEventClose;
            return true;
        }
        socket.connected = true;
        *out = kEventConnect;
        return true;
    }
    switch (socket.readPlan) {
        case kReadFetchFails: return false;
        case kReadCloseOnly: *out = kEventClose; return true;
        case kReadFails: break;
        default:
            if (BoardLeft() == 0) {
                if (socket.eofStage > 0) {
                    *out = kEventClose;
                    return true;
                }
                socket.eofStage = 1;
            }
            break;
    }
    socket.readPending = true;
    *out = kEventRead;
    return true;
}

int Send(Socket s, const void *data, int count, int) {
    SocketSlot &socket = OpenSocketSlot(s, "send on a closed socket");
    Require(socket.stream && socket.connected, "send before the connect event");
    Require(data != nullptr && count > 0, "empty send");
    std::uint8_t c = 0;
    if (NextControl(&c) && (c & 0x1F) == 0x1F) return -1;
    sent.back().append(static_cast<const char *>(data), static_cast<std::size_t>(count));
    return count;
}

int Receive(Socket s, void *buffer, int capacity) {
    SocketSlot &socket = OpenSocketSlot(s, "receive on a closed socket");
    Require(socket.stream && socket.connected, "receive before the connect event");
    Require(socket.readPending, "receive without a read event");
    Require(buffer != nullptr && capacity > 0, "receive into no room");
    socket.readPending = false;
    if (socket.readPlan == kReadFails) return -1;
    std::size_t n = BoardLeft();
    if (n == 0) {
        seen.closedByBoard = true;
        return 0;
    }
    if (n > static_cast<std::size_t>(capacity)) n = static_cast<std::size_t>(capacity);
    if (n > static_cast<std::size_t>(socket.chunkLimit)) n = static_cast<std::size_t>(socket.chunkLimit);
    std::memcpy(buffer, board.data() + boardUsed, n);
    deliveredOnConnection.insert(deliveredOnConnection.end(), board.begin() + static_cast<long>(boardUsed),
                                 board.begin() + static_cast<long>(boardUsed + n));
    deliveredInTotal.insert(deliveredInTotal.end(), board.begin() + static_cast<long>(boardUsed),
                            board.begin() + static_cast<long>(boardUsed + n));
    boardUsed += n;
    return static_cast<int>(n);
}

SendToOutcome SendTo(Socket s, std::uint32_t, std::uint16_t, const void *data, int count, int *sentCount) {
    SocketSlot &socket = OpenSocketSlot(s, "datagram sent on a closed socket");
    Require(!socket.stream, "datagram on a stream socket");
    Require(data != nullptr && count > 0, "empty datagram");
    if (socket.datagramPlan == kSendToFails) return SendToOutcome::Failed;
    if (socket.datagramPlan == kSendToBlocks) return SendToOutcome::WouldBlock;
    *sentCount = socket.datagramPlan == kSendToShort ? count - 1 : count;
    return SendToOutcome::Sent;
}

// A datagram in the board's bytes: length, 4 bytes of source address, body.
int ReceiveFrom(Socket s, void *buffer, int capacity, std::uint32_t *source) {
    SocketSlot &socket = OpenSocketSlot(s, "datagram received on a closed socket");
    Require(!socket.stream, "datagram read on a stream socket");
    Require(buffer != nullptr && capacity > 0, "datagram read into no room");
    if (BoardLeft() == 0) return -1;
    std::size_t length = board[boardUsed++];
    std::uint32_t from = 0;
    for (int i = 0; i < 4; ++i) {
        const std::uint8_t octet = BoardLeft() > 0 ? board[boardUsed++] : 0;
        reinterpret_cast<std::uint8_t *>(&from)[i] = octet;
    }
    if (length > BoardLeft()) length = BoardLeft();
    const std::uint8_t *body = board.data() + boardUsed;
    boardUsed += length;
    datagramSources.push_back(from);
    if (length > static_cast<std::size_t>(capacity)) return -1;  // never truncated
    std::memcpy(buffer, body, length);
    deliveredInTotal.insert(deliveredInTotal.end(), body, body + length);
    *source = from;
    return static_cast<int>(length);
}

void SleepMs(int milliseconds) { Require(milliseconds >= 0, "negative pause"); }

bool StartNeighbourEntryTool(const char *address, const char *mac) {
    Require(address != nullptr && mac != nullptr, "neighbour entry without arguments");
    return true;
}

}  // namespace tolvex::platform
