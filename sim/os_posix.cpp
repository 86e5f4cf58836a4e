// POSIX backend of os.h: BSD sockets, poll, a pipe as waker, sigwait.
#include "os.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>

extern char **environ;

namespace tolvexsim::os {

namespace {

sockaddr_in MakeAddress(std::uint32_t address, std::uint16_t port) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    sa.sin_addr.s_addr = address;
    return sa;
}

int Fd(Socket s) { return static_cast<int>(s); }

sigset_t StopSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    return signals;
}

std::atomic<bool> stopRequested{false};

}  // namespace

Error LastError() {
    switch (errno) {
        case EAGAIN:
#if EWOULDBLOCK != EAGAIN
        case EWOULDBLOCK:
#endif
            return Error::WouldBlock;
        case EINTR: return Error::Interrupted;
        case ECONNREFUSED: return Error::Refused;
        case EADDRINUSE: return Error::AddressInUse;
        case ECONNABORTED: return Error::Aborted;
        default: return Error::Other;
    }
}

std::string ErrorText(const char *what) { return std::string(what) + ": " + std::strerror(errno); }

bool ParseAddress(const std::string &dotted, std::uint32_t *address) {
    in_addr parsed{};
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

Socket OpenStream(bool blocking, bool reuse) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | (blocking ? 0 : SOCK_NONBLOCK), 0);
    if (fd < 0) return kNoSocket;
    int one = 1;
    if (reuse) setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    return fd;
}

Socket OpenDatagram(bool reuse) {
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return kNoSocket;
    int one = 1;
    if (reuse) setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    return fd;
}

void Close(Socket &s) {
    if (s != kNoSocket) close(Fd(s));
    s = kNoSocket;
}

void CloseWithReset(Socket &s) {
    if (s == kNoSocket) return;
    linger abort{1, 0};
    setsockopt(Fd(s), SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    Close(s);
}

bool Bind(Socket s, std::uint32_t address, std::uint16_t port) {
    sockaddr_in sa = MakeAddress(address, port);
    return bind(Fd(s), reinterpret_cast<sockaddr *>(&sa), sizeof sa) == 0;
}

bool Listen(Socket s, int backlog) { return listen(Fd(s), backlog) == 0; }

bool LocalEndpoint(Socket s, std::uint32_t *address, std::uint16_t *port) {
    sockaddr_in sa{};
    socklen_t length = sizeof sa;
    if (getsockname(Fd(s), reinterpret_cast<sockaddr *>(&sa), &length) != 0) return false;
    if (address) *address = sa.sin_addr.s_addr;
    if (port) *port = ntohs(sa.sin_port);
    return true;
}

bool LocalPort(Socket s, std::uint16_t *port) { return LocalEndpoint(s, nullptr, port); }

Socket Accept(Socket listener, std::uint32_t *peerAddress, std::uint16_t *peerPort) {
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    int fd = accept4(Fd(listener), reinterpret_cast<sockaddr *>(&peer), &length,
                     SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) return kNoSocket;
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    *peerAddress = peer.sin_addr.s_addr;
    *peerPort = ntohs(peer.sin_port);
    return fd;
}

bool Connect(Socket s, std::uint32_t address, std::uint16_t port) {
    sockaddr_in sa = MakeAddress(address, port);
    for (;;) {
        if (connect(Fd(s), reinterpret_cast<sockaddr *>(&sa), sizeof sa) == 0) return true;
        if (errno != EINTR) return false;
    }
}

long Send(Socket s, const char *data, std::size_t size) {
    return send(Fd(s), data, size, MSG_NOSIGNAL);
}

long Receive(Socket s, char *buffer, std::size_t size) { return recv(Fd(s), buffer, size, 0); }

void ShutdownWrite(Socket s) { shutdown(Fd(s), SHUT_WR); }

long SendTo(Socket s, const char *data, std::size_t size, std::uint32_t address,
            std::uint16_t port) {
    sockaddr_in sa = MakeAddress(address, port);
    return sendto(Fd(s), data, size, MSG_NOSIGNAL, reinterpret_cast<sockaddr *>(&sa), sizeof sa);
}

long ReceiveFrom(Socket s, char *buffer, std::size_t size, std::uint32_t *address,
                 std::uint16_t *port) {
    sockaddr_in from{};
    socklen_t length = sizeof from;
    long got = recvfrom(Fd(s), buffer, size, 0, reinterpret_cast<sockaddr *>(&from), &length);
    if (got >= 0) {
        *address = from.sin_addr.s_addr;
        *port = ntohs(from.sin_port);
    }
    return got;
}

int Poll(PollEntry *entries, int count, int timeoutMs) {
    pollfd fds[8];
    if (count < 0 || count > 8) return -1;
    for (int i = 0; i < count; ++i) {
        short events = 0;
        if (entries[i].events & kReadable) events |= POLLIN;
        if (entries[i].events & kWritable) events |= POLLOUT;
        fds[i] = {Fd(entries[i].socket), events, 0};
    }
    int n;
    do {
        n = poll(fds, static_cast<nfds_t>(count), timeoutMs);
    } while (n < 0 && errno == EINTR);
    for (int i = 0; i < count; ++i) {
        unsigned got = 0;
        if (fds[i].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) got |= kReadable;
        if (fds[i].revents & (POLLOUT | POLLERR | POLLHUP)) got |= kWritable;
        entries[i].revents = got & entries[i].events;
    }
    return n;
}

bool Waker::Open(std::string *error) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
        if (error) *error = ErrorText("pipe");
        return false;
    }
    read_ = fds[0];
    write_ = fds[1];
    return true;
}

void Waker::Close() {
    os::Close(read_);
    os::Close(write_);
}

void Waker::Wake() {
    const char byte = 1;
    (void)!write(Fd(write_), &byte, 1);
}

void Waker::Drain() {
    char drain[16];
    while (read(Fd(read_), drain, sizeof drain) > 0) {
    }
}

void PrepareStop() {
    sigset_t signals = StopSignals();
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
}

void RequestStop() {
    stopRequested = true;
    kill(getpid(), SIGTERM);
}

std::string WaitForStop() {
    sigset_t signals = StopSignals();
    int number = 0;
    sigwait(&signals, &number);
    if (stopRequested) return "stop requested";
    return std::string("signal ") + strsignal(number);
}

int RunProgram(const std::vector<std::string> &command, std::string *error) {
    if (command.empty()) {
        if (error) *error = "no program given";
        return -1;
    }
    std::vector<char *> argv;
    std::vector<std::string> copy = command;
    for (std::string &a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    // The child gets the signals unblocked.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
    pid_t pid = -1;
    int rc = posix_spawnp(&pid, argv[0], nullptr, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    int status = 0;
    if (rc == 0) {
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    if (rc != 0) {
        if (error) *error = command[0] + ": " + std::strerror(rc);
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string UtcTimeOfDay(long long secondsSinceEpoch) {
    std::time_t seconds = static_cast<std::time_t>(secondsSinceEpoch);
    std::tm tm{};
    gmtime_r(&seconds, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%H:%M:%S", &tm);
    return stamp;
}

}  // namespace tolvexsim::os
