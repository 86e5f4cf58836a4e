// POSIX backend of the platform layer: non-blocking sockets and poll().
//
// An event object is a slot that remembers which socket it watches and what
// has already been reported, so that the Winsock event rules hold:
// - connect is reported once, when the connect completes (either way);
// - after the peer's orderly close, one fetch reports read (whose recv gives
//   0 bytes) and every later fetch the close event alone, so no reply loop
//   spins on a socket that stays readable at end of file;
// - a reset or failed connection reads as the close event.
// The event fetch uses what the wait's poll reported; only when no wait came
// before it, or the poll saw an error, does it ask the socket again. Receive
// on a connected socket goes through the read-ahead (read_ahead.h).
#include "platform/platform.h"
#include "platform/read_ahead.h"

#include <arpa/inet.h>
#include <errno.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <cstring>

namespace tolvex::platform {
namespace {

struct EventSlot {
    bool used;
    int fd;
    unsigned mask;
    bool connectPending;
    bool endOfFileReported;
    bool stream;  // a connect was started: reads go through the read-ahead
    short seen;   // what the last wait's poll reported, until the next fetch
};

constexpr int kEventSlots = 8;
EventSlot eventSlots[kEventSlots];

EventSlot *SlotOf(Event e) {
    if (e < 1 || e > kEventSlots || !eventSlots[e - 1].used) return nullptr;
    return &eventSlots[e - 1];
}

long long MonotonicMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

sockaddr_in MakeAddress(std::uint32_t address, std::uint16_t port) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    sa.sin_addr.s_addr = address;
    return sa;
}

EventSlot *SlotWatching(Socket s) {
    for (EventSlot &slot : eventSlots) {
        if (slot.used && slot.fd == s) return &slot;
    }
    return nullptr;
}

// Every socket is created non-blocking, as an event binding needs it.
Socket OpenSocket(int type, int protocol) {
    int fd = socket(AF_INET, type | SOCK_NONBLOCK | SOCK_CLOEXEC, protocol);
    return fd < 0 ? kNoSocket : fd;
}

}  // namespace

bool StartSockets(std::uint16_t requestedVersion, std::uint16_t *grantedVersion) {
    *grantedVersion = requestedVersion;
    return true;
}

void StopSockets() {}

std::uint32_t ParseDottedAddress(const char *text) { return inet_addr(text); }

bool LookupHost(const char *name, std::uint32_t *address) {
    hostent entry{};
    hostent *result = nullptr;
    char work[2048];
    int lookupError = 0;
    int rc;
    do {
        rc = gethostbyname_r(name, &entry, work, sizeof work, &result, &lookupError);
    } while (rc == EINTR);
    if (rc != 0 || result == nullptr || result->h_addrtype != AF_INET || result->h_length != 4 ||
        result->h_addr_list[0] == nullptr) {
        return false;
    }
    std::memcpy(address, result->h_addr_list[0], 4);
    return true;
}

Socket OpenStreamSocket() { return OpenSocket(SOCK_STREAM, IPPROTO_TCP); }
Socket OpenDatagramSocket() { return OpenSocket(SOCK_DGRAM, IPPROTO_UDP); }

void CloseSocket(Socket s) {
    if (s < 0) return;
    readahead::Forget(s);
    for (EventSlot &slot : eventSlots) {
        if (slot.used && slot.fd == s) slot.fd = -1;
    }
    close(static_cast<int>(s));  // not retried on EINTR: the descriptor is gone either way
}

void ShutdownSocket(Socket s) { shutdown(static_cast<int>(s), SHUT_RDWR); }

bool AllowBroadcast(Socket s) {
    int on = 1;
    return setsockopt(static_cast<int>(s), SOL_SOCKET, SO_BROADCAST, &on, sizeof on) == 0;
}

bool ListInterfaces(Socket s, InterfaceEntry *entries, int *count) {
    // One more slot than accepted, so that a longer list is seen and refused.
    ifreq requests[kMaxInterfaces + 1];
    ifconf conf{};
    conf.ifc_len = sizeof requests;
    conf.ifc_req = requests;
    if (ioctl(static_cast<int>(s), SIOCGIFCONF, &conf) != 0) return false;
    int listed = conf.ifc_len / static_cast<int>(sizeof(ifreq));
    if (listed > kMaxInterfaces) return false;

    int kept = 0;
    for (int i = 0; i < listed; ++i) {
        ifreq query = requests[i];
        if (query.ifr_addr.sa_family != AF_INET) continue;
        InterfaceEntry &entry = entries[kept];
        entry.address = reinterpret_cast<sockaddr_in *>(&requests[i].ifr_addr)->sin_addr.s_addr;
        if (ioctl(static_cast<int>(s), SIOCGIFFLAGS, &query) != 0) return false;
        unsigned systemFlags = static_cast<unsigned short>(query.ifr_flags);
        entry.flags = 0;
        if (systemFlags & IFF_UP) entry.flags |= kInterfaceUp;
        if (systemFlags & IFF_BROADCAST) entry.flags |= kInterfaceBroadcast;
        if (systemFlags & IFF_LOOPBACK) entry.flags |= kInterfaceLoopback;
        if (systemFlags & IFF_POINTOPOINT) entry.flags |= kInterfacePointToPoint;
        query = requests[i];
        if (ioctl(static_cast<int>(s), SIOCGIFNETMASK, &query) != 0) return false;
        entry.netmask = reinterpret_cast<sockaddr_in *>(&query.ifr_netmask)->sin_addr.s_addr;
        ++kept;
    }
    *count = kept;
    return true;
}

Event CreateEvent() {
    for (int i = 0; i < kEventSlots; ++i) {
        if (!eventSlots[i].used) {
            eventSlots[i] = EventSlot{true, -1, 0, false, false, false, 0};
            return i + 1;
        }
    }
    return kNoEvent;
}

void CloseEvent(Event e) {
    if (EventSlot *slot = SlotOf(e)) *slot = EventSlot{};
}

bool BindEvents(Socket s, Event e, unsigned mask) {
    EventSlot *slot = SlotOf(e);
    if (slot == nullptr || s < 0) return false;
    slot->fd = static_cast<int>(s);
    slot->mask = mask;
    return true;
}

ConnectOutcome StartConnect(Socket s, std::uint32_t address, std::uint16_t port) {
    sockaddr_in sa = MakeAddress(address, port);
    int rc;
    do {
        rc = connect(static_cast<int>(s), reinterpret_cast<sockaddr *>(&sa), sizeof sa);
    } while (rc != 0 && errno == EINTR);
    // Completed, in progress, or refused at once (loopback): all end in one
    // connect event, as a non-blocking connect does on Winsock.
    if (rc != 0 && errno != EINPROGRESS && errno != ECONNREFUSED) return ConnectOutcome::Failed;
    readahead::Clear();
    if (EventSlot *slot = SlotWatching(s)) {
        slot->connectPending = (slot->mask & kEventConnect) != 0;
        slot->stream = true;
        slot->seen = 0;
    }
    return ConnectOutcome::Started;
}

WaitOutcome WaitForEvent(Event e, int timeoutMs) {
    EventSlot *slot = SlotOf(e);
    if (slot == nullptr || slot->fd < 0) return WaitOutcome::Failed;
    if (slot->stream && readahead::Holds(slot->fd)) return WaitOutcome::Signalled;
    pollfd watch{};
    watch.fd = slot->fd;
    watch.events = slot->connectPending ? POLLOUT : POLLIN;
    const long long deadline = MonotonicMs() + (timeoutMs > 0 ? timeoutMs : 0);
    for (;;) {
        long long left = deadline - MonotonicMs();
        if (left < 0) left = 0;
        int rc = poll(&watch, 1, static_cast<int>(left));
        if (rc > 0) {
            slot->seen = watch.revents;
            return WaitOutcome::Signalled;
        }
        if (rc == 0) return WaitOutcome::TimedOut;
        if (errno != EINTR) return WaitOutcome::Failed;
    }
}

bool FetchEvents(Socket s, Event e, unsigned *events) {
    EventSlot *slot = SlotOf(e);
    if (slot == nullptr || slot->fd != s) return false;
    *events = 0;
    const short seen = slot->seen;
    slot->seen = 0;
    if (slot->connectPending) {
        // POLLOUT, or POLLERR/POLLHUP for a connect that failed: done either way.
        pollfd watch{slot->fd, POLLOUT, 0};
        if (seen != 0 || poll(&watch, 1, 0) > 0) {
            slot->connectPending = false;
            *events = kEventConnect;
        }
        return true;
    }
    if (slot->stream) {
        if (readahead::Holds(slot->fd)) {
            *events = kEventRead & slot->mask;
            return true;
        }
        // Readable without an error: data, or the end of the stream that the
        // read then reports (and Receive remembers).
        if (seen != 0 && (seen & ~(POLLIN | POLLRDNORM)) == 0) {
            *events = (slot->endOfFileReported ? kEventClose : kEventRead) & slot->mask;
            return true;
        }
    }
    char probe;
    ssize_t rc;
    do {
        rc = recv(slot->fd, &probe, 1, MSG_PEEK | MSG_DONTWAIT);
    } while (rc < 0 && errno == EINTR);
    if (rc > 0) {
        *events = kEventRead & slot->mask;
    } else if (rc == 0) {
        if (!slot->endOfFileReported) {
            slot->endOfFileReported = true;
            *events = kEventRead & slot->mask;
        } else {
            *events = kEventClose & slot->mask;
        }
    } else if (errno != EAGAIN && errno != EWOULDBLOCK) {
        *events = kEventClose & slot->mask;
    }
    return true;
}

int Send(Socket s, const void *data, int count, int timeoutMs) {
    const char *next = static_cast<const char *>(data);
    int left = count;
    while (left > 0) {
        ssize_t rc = send(static_cast<int>(s), next, static_cast<size_t>(left), MSG_NOSIGNAL);
        if (rc >= 0) {
            next += rc;
            left -= static_cast<int>(rc);
            continue;
        }
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return -1;
        pollfd watch{static_cast<int>(s), POLLOUT, 0};
        const long long deadline = MonotonicMs() + (timeoutMs > 0 ? timeoutMs : 0);
        int ready;
        do {
            long long wait = deadline - MonotonicMs();
            ready = poll(&watch, 1, static_cast<int>(wait > 0 ? wait : 0));
        } while (ready < 0 && errno == EINTR);
        if (ready <= 0) return -1;
    }
    return count;
}

namespace {
int SystemReceive(Socket s, void *buffer, int capacity) {
    ssize_t rc;
    do {
        rc = recv(static_cast<int>(s), buffer, static_cast<size_t>(capacity), 0);
    } while (rc < 0 && errno == EINTR);
    return rc < 0 ? -1 : static_cast<int>(rc);
}
}  // namespace

int Receive(Socket s, void *buffer, int capacity) {
    EventSlot *slot = SlotWatching(s);
    if (slot == nullptr || !slot->stream) return SystemReceive(s, buffer, capacity);
    const int got = readahead::Receive(s, buffer, capacity, SystemReceive);
    if (got == 0 && capacity > 0) slot->endOfFileReported = true;
    return got;
}

SendToOutcome SendTo(Socket s, std::uint32_t address, std::uint16_t port, const void *data,
                     int count, int *sent) {
    sockaddr_in sa = MakeAddress(address, port);
    ssize_t rc;
    do {
        rc = sendto(static_cast<int>(s), data, static_cast<size_t>(count), MSG_NOSIGNAL,
                    reinterpret_cast<sockaddr *>(&sa), sizeof sa);
    } while (rc < 0 && errno == EINTR);
    if (rc < 0) {
        return (errno == EAGAIN || errno == EWOULDBLOCK) ? SendToOutcome::WouldBlock
                                                         : SendToOutcome::Failed;
    }
    *sent = static_cast<int>(rc);
    return SendToOutcome::Sent;
}

int ReceiveFrom(Socket s, void *buffer, int capacity, std::uint32_t *source) {
    sockaddr_in from{};
    socklen_t fromLen = sizeof from;
    ssize_t rc;
    do {
        // MSG_TRUNC makes recvfrom report the datagram's real length.
        rc = recvfrom(static_cast<int>(s), buffer, static_cast<size_t>(capacity), MSG_TRUNC,
                      reinterpret_cast<sockaddr *>(&from), &fromLen);
    } while (rc < 0 && errno == EINTR);
    if (rc < 0 || rc > capacity) return -1;
    *source = from.sin_addr.s_addr;
    return static_cast<int>(rc);
}

void SleepMs(int milliseconds) {
    if (milliseconds <= 0) return;
    timespec left{milliseconds / 1000, (milliseconds % 1000) * 1000000L};
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

}  // namespace tolvex::platform
