#include "tcp_server.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "log.h"

namespace tolvexsim {

namespace {

int PollRetry(pollfd *fds, nfds_t count, int timeoutMs) {
    // EINTR: poll again for the full time; callers' limits are generous.
    for (;;) {
        int n = poll(fds, count, timeoutMs);
        if (n >= 0 || errno != EINTR) return n;
    }
}

int MakeSocket() {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    return fd;
}

std::string Errno(const char *what) {
    return std::string(what) + ": " + std::strerror(errno);
}

void CloseFd(int &fd) {
    if (fd >= 0) {
        close(fd);
        fd = -1;
    }
}

}  // namespace

// ---- Connection ----

bool Connection::stopping() const { return server_->stopping_; }

Connection::ReadResult Connection::Read(std::string *out, std::chrono::milliseconds timeout) {
    const bool limited = timeout.count() >= 0;
    const auto until = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        int waitMs = -1;
        if (limited) {
            auto left = std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
            waitMs = left.count() > 0 ? static_cast<int>(left.count()) : 0;
        }
        pollfd fds[2] = {{fd_, POLLIN, 0}, {server_->stopPipe_[0], POLLIN, 0}};
        int n = PollRetry(fds, 2, waitMs);
        if (fds[1].revents) return ReadResult::Stopped;
        if (n == 0) return ReadResult::Timeout;
        if (n < 0) return ReadResult::Closed;
        char buffer[4096];
        ssize_t got = recv(fd_, buffer, sizeof buffer, 0);
        if (got > 0) {
            std::string_view bytes(buffer, static_cast<size_t>(got));
            out->append(bytes);
            server_->AppendReceived(id_, bytes);
            return ReadResult::Data;
        }
        if (got == 0) return ReadResult::Closed;
        if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;  // wait again
        server_->LogLine("#" + std::to_string(id_) + " read failed: " + std::strerror(errno));
        return ReadResult::Closed;
    }
}

bool Connection::Write(std::string_view bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t sent = send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (sent > 0) {
            done += static_cast<size_t>(sent);
            continue;
        }
        if (sent < 0 && errno == EINTR) continue;
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd fds[2] = {{fd_, POLLOUT, 0}, {server_->stopPipe_[0], POLLIN, 0}};
            if (PollRetry(fds, 2, -1) < 0 || fds[1].revents) return false;
            continue;
        }
        server_->LogLine("#" + std::to_string(id_) + " send failed: " + std::strerror(errno));
        return false;
    }
    if (!bytes.empty() && server_->options_.log && server_->options_.log->enabled()) {
        server_->LogLine("#" + std::to_string(id_) + " sent " + std::to_string(bytes.size()) +
                         " bytes: " + EscapeBytes(bytes));
    }
    return true;
}

void Connection::ShutdownWrite() {
    shutdown(fd_, SHUT_WR);
    server_->LogLine("#" + std::to_string(id_) + " write side shut down");
}

bool Connection::Pause(std::chrono::milliseconds duration) {
    pollfd fds[1] = {{server_->stopPipe_[0], POLLIN, 0}};
    auto until = std::chrono::steady_clock::now() + duration;
    for (;;) {
        auto left = std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0) return true;
        int n = poll(fds, 1, static_cast<int>(left.count()));
        if (n > 0) return false;
    }
}

// ---- TcpServer ----

TcpServer::TcpServer(Options options, Handler handler)
    : options_(std::move(options)), handler_(std::move(handler)) {}

TcpServer::~TcpServer() { Stop(); }

void TcpServer::LogLine(const std::string &line) {
    if (options_.log) options_.log->Write(options_.name + " " + line);
}

bool TcpServer::OpenListener(std::string *error) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port_);
    if (inet_pton(AF_INET, options_.endpoint.address.c_str(), &addr.sin_addr) != 1) {
        if (error) *error = "not a dotted IPv4 address: " + options_.endpoint.address;
        return false;
    }
    int fd = MakeSocket();
    if (fd < 0) {
        if (error) *error = Errno("socket");
        return false;
    }
    if (bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 || listen(fd, 64) != 0) {
        if (error) *error = Errno("bind/listen") + " (" + options_.endpoint.address + ":" +
                            std::to_string(port_) + ")";
        close(fd);
        return false;
    }
    socklen_t len = sizeof addr;
    getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len);
    if (port_ == 0) port_ = ntohs(addr.sin_port);
    listenFd_ = fd;
    return true;
}

bool TcpServer::Start(std::string *error) {
    if (running_) return true;
    port_ = options_.endpoint.port;
    if (pipe2(stopPipe_, O_CLOEXEC) != 0 || pipe2(nudgePipe_, O_CLOEXEC | O_NONBLOCK) != 0) {
        if (error) *error = Errno("pipe");
        CloseFd(stopPipe_[0]);
        CloseFd(stopPipe_[1]);
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(listenMutex_);
        if (!OpenListener(error)) {
            CloseFd(stopPipe_[0]);
            CloseFd(stopPipe_[1]);
            CloseFd(nudgePipe_[0]);
            CloseFd(nudgePipe_[1]);
            return false;
        }
    }
    stopping_ = false;
    wantListening_ = true;
    running_ = true;
    LogLine("listening on " + options_.endpoint.address + ":" + std::to_string(port_));
    acceptThread_ = std::thread([this] { AcceptLoop(); });
    return true;
}

// A socket closed while another thread polls it stays alive, and listening,
// until that poll ends. So the listener is only changed while the accept
// thread is not polling or accepting on it: directly when it is not
// (listenerBusy_ false), else by the accept thread after a nudge.
bool TcpServer::SetListening(bool listening, std::string *error) {
    std::unique_lock<std::mutex> lock(listenMutex_);
    if (!running_) {
        if (error) *error = "server not running";
        return false;
    }
    const unsigned long request = ++listenRequested_;
    wantListening_ = listening;
    if (!listenerBusy_) {
        ApplyListening();
    } else {
        char byte = 1;
        ssize_t ignored = write(nudgePipe_[1], &byte, 1);
        (void)ignored;
        if (!listenChanged_.wait_for(lock, std::chrono::seconds(5), [&] { return listenApplied_ >= request; })) {
            if (error) *error = "accept thread did not answer";
            return false;
        }
    }
    if (!listenError_.empty()) {
        if (error) *error = listenError_;
        return false;
    }
    return true;
}

// listenMutex_ held, listener not in use.
void TcpServer::ApplyListening() {
    listenError_.clear();
    if (wantListening_ && listenFd_ < 0) {
        if (OpenListener(&listenError_)) {
            CloseFd(reserveFd_);
            LogLine("listening again on " + options_.endpoint.address + ":" + std::to_string(port_));
        }
    } else if (!wantListening_ && listenFd_ >= 0) {
        // Keep the port: a bound socket that does not listen answers a connect
        // with a reset, so the client sees "connection refused".
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(port_);
        inet_pton(AF_INET, options_.endpoint.address.c_str(), &addr.sin_addr);
        CloseFd(listenFd_);
        reserveFd_ = MakeSocket();
        if (reserveFd_ >= 0 && bind(reserveFd_, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
            LogLine(Errno("reserving the port"));
            CloseFd(reserveFd_);
        }
        LogLine("listener closed: connections are refused");
    }
    listenApplied_ = listenRequested_;
    listenChanged_.notify_all();
}

void TcpServer::AcceptLoop() {
    for (;;) {
        int fd;
        {
            std::lock_guard<std::mutex> lock(listenMutex_);
            if (listenApplied_ != listenRequested_) ApplyListening();
            fd = listenFd_;
            listenerBusy_ = true;
        }
        pollfd fds[3] = {{stopPipe_[0], POLLIN, 0}, {nudgePipe_[0], POLLIN, 0}, {fd, POLLIN, 0}};
        int n = PollRetry(fds, fd >= 0 ? 3 : 2, -1);
        int conn = -1;
        int acceptErrno = 0;
        sockaddr_in peer{};
        if (n > 0 && !fds[0].revents && fd >= 0 && fds[2].revents) {
            socklen_t len = sizeof peer;
            conn = accept4(fd, reinterpret_cast<sockaddr *>(&peer), &len, SOCK_CLOEXEC | SOCK_NONBLOCK);
            acceptErrno = conn < 0 ? errno : 0;
        }
        {
            std::lock_guard<std::mutex> lock(listenMutex_);
            listenerBusy_ = false;
            if (listenApplied_ != listenRequested_) ApplyListening();
        }
        if (n < 0 || fds[0].revents) {
            if (conn >= 0) close(conn);
            break;
        }
        if (fds[1].revents) {
            char drain[16];
            while (read(nudgePipe_[0], drain, sizeof drain) > 0) {
            }
        }
        if (conn < 0) {
            if (acceptErrno != 0 && acceptErrno != EAGAIN && acceptErrno != EWOULDBLOCK &&
                acceptErrno != EINTR && acceptErrno != ECONNABORTED) {
                // Out of descriptors or memory: the listener stays readable, so
                // wait a little instead of spinning.
                errno = acceptErrno;
                LogLine(Errno("accept"));
                pollfd stop{stopPipe_[0], POLLIN, 0};
                PollRetry(&stop, 1, 100);
            }
            continue;
        }
        int one = 1;
        setsockopt(conn, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        char text[INET_ADDRSTRLEN] = "?";
        inet_ntop(AF_INET, &peer.sin_addr, text, sizeof text);
        std::string peerText = std::string(text) + ":" + std::to_string(ntohs(peer.sin_port));

        int id;
        {
            std::lock_guard<std::mutex> lock(recordMutex_);
            if (options_.record) records_.emplace_back();
            id = ++accepted_;
        }
        recordChanged_.notify_all();
        LogLine("#" + std::to_string(id) + " accepted from " + peerText);

        if (options_.concurrent) {
            ReapWorkers(false);
            workers_.emplace_back();
            Worker &worker = workers_.back();
            worker.thread = std::thread([this, conn, id, peerText, &worker] {
                Serve(conn, id, peerText);
                worker.done = true;
            });
        } else {
            Serve(conn, id, peerText);
        }
    }
    ReapWorkers(true);
}

void TcpServer::ReapWorkers(bool all) {
    for (auto it = workers_.begin(); it != workers_.end();) {
        if (all || it->done) {
            it->thread.join();
            it = workers_.erase(it);
        } else {
            ++it;
        }
    }
}

void TcpServer::Serve(int fd, int id, std::string peer) {
    Connection connection(this, fd, id, std::move(peer));
    handler_(connection);
    close(fd);
    {
        std::lock_guard<std::mutex> lock(recordMutex_);
        if (options_.record) records_[static_cast<size_t>(id - 1)].closed = true;
        ++closed_;
    }
    recordChanged_.notify_all();
    LogLine("#" + std::to_string(id) + " closed");
}

void TcpServer::AppendReceived(int id, std::string_view bytes) {
    {
        std::lock_guard<std::mutex> lock(recordMutex_);
        if (options_.record) records_[static_cast<size_t>(id - 1)].received.append(bytes);
    }
    if (options_.log && options_.log->enabled()) {
        LogLine("#" + std::to_string(id) + " received " + std::to_string(bytes.size()) +
                " bytes: " + EscapeBytes(bytes));
    }
}

void TcpServer::Stop() {
    if (!running_) return;
    stopping_ = true;
    char byte = 1;
    ssize_t ignored = write(stopPipe_[1], &byte, 1);
    (void)ignored;
    if (acceptThread_.joinable()) acceptThread_.join();
    {
        std::lock_guard<std::mutex> lock(listenMutex_);
        CloseFd(listenFd_);
        CloseFd(reserveFd_);
        running_ = false;
        listenApplied_ = listenRequested_;  // release a waiting SetListening
        listenChanged_.notify_all();
    }
    CloseFd(stopPipe_[0]);
    CloseFd(stopPipe_[1]);
    CloseFd(nudgePipe_[0]);
    CloseFd(nudgePipe_[1]);
    LogLine("stopped");
}

std::vector<std::string> TcpServer::Received() const {
    std::lock_guard<std::mutex> lock(recordMutex_);
    std::vector<std::string> out;
    out.reserve(records_.size());
    for (const Record &r : records_) out.push_back(r.received);
    return out;
}

std::vector<TcpServer::Record> TcpServer::Records() const {
    std::lock_guard<std::mutex> lock(recordMutex_);
    return records_;
}

int TcpServer::ConnectionCount() const {
    std::lock_guard<std::mutex> lock(recordMutex_);
    return accepted_;
}

int TcpServer::ClosedConnectionCount() const {
    std::lock_guard<std::mutex> lock(recordMutex_);
    return closed_;
}

bool TcpServer::WaitForClosedConnections(int count, std::chrono::milliseconds limit) const {
    std::unique_lock<std::mutex> lock(recordMutex_);
    return recordChanged_.wait_for(lock, limit, [&] { return closed_ >= count; });
}

bool TcpServer::WaitForConnections(int count, std::chrono::milliseconds limit) const {
    std::unique_lock<std::mutex> lock(recordMutex_);
    return recordChanged_.wait_for(lock, limit, [&] { return accepted_ >= count; });
}

}  // namespace tolvexsim
