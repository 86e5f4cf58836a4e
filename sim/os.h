// The simulator's only contact with the operating system: IPv4 sockets, a
// waker that ends every wait, the program's stop signal and the start of a
// program. Backends: os_posix.cpp (POSIX sockets, poll, pipes, signals) and
// os_win32.cpp (Winsock 2, WSAPoll, console control events). No other file of
// the simulator includes a system header. The HTTP server of `tolvex serve`
// stands on the same sockets (library tolvex_sim_os).
//
// Addresses are IPv4 in network byte order, ports in host byte order.
#ifndef TOLVEX_SIM_OS_H
#define TOLVEX_SIM_OS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tolvexsim::os {

using Socket = std::intptr_t;
inline constexpr Socket kNoSocket = -1;

// The outcome of the calling thread's last failing socket call.
enum class Error { WouldBlock,
                   Interrupted,
                   Refused,
                   AddressInUse,
                   Aborted,
                   Other };
Error LastError();
// "what: " and the system's text for the last failure.
std::string ErrorText(const char *what);

// Dotted IPv4 only ("127.0.0.1"), never a host name. False when malformed.
bool ParseAddress(const std::string &dotted, std::uint32_t *address);
std::string FormatAddress(std::uint32_t address);

// A TCP socket; non-blocking unless `blocking`. A listener made with
// `reuse` can be bound again at once to a port that recent connections used
// (and, on Windows, no other socket can take the port from it).
Socket OpenStream(bool blocking = false, bool reuse = true);
// A non-blocking UDP socket.
Socket OpenDatagram(bool reuse);
void Close(Socket &s);  // leaves kNoSocket
// Closes a stream socket with a reset (linger 0) instead of an orderly close:
// the peer's next read fails, and no TIME_WAIT state stays behind.
void CloseWithReset(Socket &s);

bool Bind(Socket s, std::uint32_t address, std::uint16_t port);
bool Listen(Socket s, int backlog);
// The port the socket is bound to.
bool LocalPort(Socket s, std::uint16_t *port);
// The address and port of the socket's own end (of a connection: the address
// the peer reached); either pointer may be null.
bool LocalEndpoint(Socket s, std::uint32_t *address, std::uint16_t *port);
// A connection waiting on `listener`, non-blocking, with TCP_NODELAY (one
// segment per send); kNoSocket when none waits or the accept fails.
Socket Accept(Socket listener, std::uint32_t *peerAddress, std::uint16_t *peerPort);
// Connects a blocking socket; false with LastError() Refused when refused.
bool Connect(Socket s, std::uint32_t address, std::uint16_t port);

// Both never raise a signal; -1 on failure (see LastError), 0 from Receive
// when the peer has closed.
long Send(Socket s, const char *data, std::size_t size);
long Receive(Socket s, char *buffer, std::size_t size);
void ShutdownWrite(Socket s);
long SendTo(Socket s, const char *data, std::size_t size, std::uint32_t address,
            std::uint16_t port);
long ReceiveFrom(Socket s, char *buffer, std::size_t size, std::uint32_t *address,
                 std::uint16_t *port);

inline constexpr unsigned kReadable = 1;  // data, end of file or an error
inline constexpr unsigned kWritable = 2;
struct PollEntry {
    Socket socket;
    unsigned events;   // kReadable, kWritable
    unsigned revents;  // set by Poll
};
// Waits at most timeoutMs (negative: no limit) until an entry is ready; the
// number of ready entries, 0 on time-out, -1 on failure. An interrupted wait
// goes on for the whole time again.
int Poll(PollEntry *entries, int count, int timeoutMs);

// Makes every Poll that watches handle() return: Wake() leaves it readable
// until Drain(). Stop() of a server wakes once and never drains.
class Waker {
public:
    Waker() = default;
    ~Waker() { Close(); }
    Waker(const Waker &) = delete;
    Waker &operator=(const Waker &) = delete;

    bool Open(std::string *error);
    void Close();
    void Wake();
    void Drain();
    Socket handle() const { return read_; }

private:
    Socket read_ = kNoSocket;
    Socket write_ = kNoSocket;
};

// The program's stop request: SIGINT or SIGTERM (POSIX), Ctrl+C, Ctrl+Break
// or the console closing (Windows). PrepareStop() comes before any thread
// starts; WaitForStop() returns the request's name. RequestStop(), from any
// thread, ends the wait as a request of the program's own.
void PrepareStop();
std::string WaitForStop();
void RequestStop();

// Runs `command` (program and arguments, no shell) with the program's
// standard streams, waits for it to end and gives its exit status; -1 when it
// could not start (*error says why).
int RunProgram(const std::vector<std::string> &command, std::string *error);

// A UTC time of day "HH:MM:SS" for the log.
std::string UtcTimeOfDay(long long secondsSinceEpoch);

}  // namespace tolvexsim::os

#endif
