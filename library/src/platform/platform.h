// The platform layer: the only place that sees the system's socket API.
//
// The steps are shaped after Windows Sockets 2 (a socket, an event object
// bound to it for read/connect/close, a wait with a time limit, a fetch of the
// events that occurred), so that each step of an exchange keeps its own result
// code in the protocol code. Backends: platform_posix.cpp, platform_win32.cpp.
// No function allocates memory. Addresses are IPv4 in network byte order.
#ifndef TOLVEX_PLATFORM_H
#define TOLVEX_PLATFORM_H

#include <cstdint>

namespace tolvex::platform {

using Socket = std::intptr_t;
using Event = std::intptr_t;
inline constexpr Socket kNoSocket = -1;
inline constexpr Event kNoEvent = 0;

// The address value that marks "not a dotted address" (255.255.255.255).
inline constexpr std::uint32_t kAddressNone = 0xFFFFFFFFu;

// Network events, with the values of their Winsock names.
inline constexpr unsigned kEventRead = 0x01;     // FD_READ
inline constexpr unsigned kEventConnect = 0x10;  // FD_CONNECT
inline constexpr unsigned kEventClose = 0x20;    // FD_CLOSE

// Interface flags as reported by ListInterfaces, whatever the system's own values.
inline constexpr std::uint32_t kInterfaceUp = 0x1;
inline constexpr std::uint32_t kInterfaceBroadcast = 0x2;
inline constexpr std::uint32_t kInterfaceLoopback = 0x4;
inline constexpr std::uint32_t kInterfacePointToPoint = 0x8;

struct InterfaceEntry {
    std::uint32_t flags;    // kInterface* bits
    std::uint32_t address;  // network byte order
    std::uint32_t netmask;  // network byte order
};
inline constexpr int kMaxInterfaces = 20;

enum class WaitOutcome { Signalled,
                         TimedOut,
                         Failed };
enum class ConnectOutcome { Started,
                            Failed };
enum class SendToOutcome { Sent,
                           WouldBlock,
                           Failed };

// Starts the socket layer asking for `requestedVersion` (0x0202); writes the
// granted version. false when the start itself fails. Backends that need no
// start grant the version asked for.
bool StartSockets(std::uint16_t requestedVersion, std::uint16_t *grantedVersion);
// Stops the socket layer once. Stopping a layer that was never started is harmless.
void StopSockets();

// Classic dotted-address conversion (inet_addr rules: one to four parts,
// octal and hex parts); kAddressNone when the text is not an address.
std::uint32_t ParseDottedAddress(const char *text);
// Resolves a host name to its first IPv4 address. false when it does not resolve.
bool LookupHost(const char *name, std::uint32_t *address);

Socket OpenStreamSocket();    // IPv4 TCP; kNoSocket on failure
Socket OpenDatagramSocket();  // IPv4 UDP; kNoSocket on failure
void CloseSocket(Socket s);
void ShutdownSocket(Socket s);  // both directions; result ignored
// Permits sending to broadcast addresses. false on failure.
bool AllowBroadcast(Socket s);

// Lists the IPv4 interfaces into `entries` (room for kMaxInterfaces), using
// the query socket `s`. false when the query fails or more than
// kMaxInterfaces interfaces are listed.
bool ListInterfaces(Socket s, InterfaceEntry *entries, int *count);

Event CreateEvent();  // kNoEvent on failure
void CloseEvent(Event e);
// Closes every event object that is still open and the socket bound to each:
// what a call that never returned left behind. Only while no exchange runs.
void ReleaseLeftoverEvents();
// Binds `e` to `s` for the events in `mask` (kEvent* bits); the socket is
// non-blocking from then on (POSIX sockets are created so). false on failure.
bool BindEvents(Socket s, Event e, unsigned mask);
// Waits at most timeoutMs for one of the bound events. An interrupted wait
// goes on for the time that remains.
WaitOutcome WaitForEvent(Event e, int timeoutMs);
// Fetches (and thereby clears) the events that occurred on `s`. false on failure.
// Connect is reported once, when a connect completes, whether it succeeded or
// not. After the peer closes, one fetch reports read (the read then gives 0
// bytes) and every later one the close event alone.
bool FetchEvents(Socket s, Event e, unsigned *events);

// Starts a connect; Started also when it completes at once or is refused at
// once (the connect event then reports it).
ConnectOutcome StartConnect(Socket s, std::uint32_t address, std::uint16_t port);

// Sends all `count` bytes; while the socket has no room it waits for room,
// each wait at most timeoutMs. Returns count, or -1 when a send fails or a
// wait runs out. Never raises SIGPIPE.
int Send(Socket s, const void *data, int count, int timeoutMs);
// One receive. -1 on failure, else the count (0: the peer closed). On a
// connected socket it is served from the read-ahead first (read_ahead.h):
// while that holds bytes, the wait and the fetch report a read without a
// system call; an empty one is refilled by one recv of what the kernel holds.
int Receive(Socket s, void *buffer, int capacity);
// One datagram: Sent with *sent bytes, WouldBlock, or Failed.
SendToOutcome SendTo(Socket s, std::uint32_t address, std::uint16_t port, const void *data,
                     int count, int *sent);
// One datagram with its source address. A datagram longer than `capacity`
// fails (-1) rather than being truncated.
int ReceiveFrom(Socket s, void *buffer, int capacity, std::uint32_t *source);

void SleepMs(int milliseconds);

// Starts the system tool that makes a permanent neighbour (ARP) entry for
// `address` (dotted text) and `mac` (17-character MAC text): no shell, the
// arguments as a list, standard streams to nowhere, not awaited, no zombie
// left behind. false when the tool could not be started.
bool StartNeighbourEntryTool(const char *address, const char *mac);

}  // namespace tolvex::platform

#endif
