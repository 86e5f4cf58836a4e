#include "tcp_server.h"

#include "log.h"

namespace tolvexsim {

namespace {

// The listening socket: bound and listening on address:port, or kNoSocket
// with *error set.
os::Socket OpenListening(const std::string &address, uint16_t port, std::string *error) {
    // Parsing comes first, so a bad address is reported before a socket exists.
    uint32_t parsed = 0;
    if (!os::ParseAddress(address, &parsed)) {
        if (error) *error = "not a dotted IPv4 address: " + address;
        return os::kNoSocket;
    }
    os::Socket s = os::OpenStream();
    if (s == os::kNoSocket) {
        if (error) *error = os::ErrorText("socket");
        return os::kNoSocket;
    }
    if (!os::Bind(s, parsed, port) || !os::Listen(s, 64)) {
        if (error) *error = os::ErrorText("bind/listen") + " (" + address + ":" + std::to_string(port) + ")";
        // Close also resets s, so the return below hands back kNoSocket after a failure.
        os::Close(s);
    }
    return s;
}

}  // namespace

// ---- Connection ----

bool Connection::stopping() const { return server_->stopping_; }

Connection::ReadResult Connection::Read(std::string *out, std::chrono::milliseconds timeout) {
    const bool limited = timeout.count() >= 0;
    // A fixed deadline, so retries after an interrupted or empty read do not extend the caller's
    // limit.
    const auto until = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        int waitMs = -1;
        if (limited) {
            // Rounded up: with 0.4 ms left the poll waits 1 ms. Rounding down would give 0 and
            // report the timeout early.
            auto left = std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
            waitMs = left.count() > 0 ? static_cast<int>(left.count()) : 0;
        }
        os::PollEntry entries[2] = {{socket_, os::kReadable, 0}, {server_->stopWaker_.handle(), os::kReadable, 0}};
        int n = os::Poll(entries, 2, waitMs);
        // Stop is tested before the data, so bytes that are still waiting at that moment are not
        // read.
        if (entries[1].revents) return ReadResult::Stopped;
        if (n == 0) return ReadResult::Timeout;
        if (n < 0) return ReadResult::Closed;
        char buffer[4096];
        long got = os::Receive(socket_, buffer, sizeof buffer);
        if (got > 0) {
            std::string_view bytes(buffer, static_cast<size_t>(got));
            out->append(bytes);
            // Recorded before Read returns, so a handler that replies to these bytes does so after
            // they are visible in Received().
            server_->AppendReceived(id_, bytes);
            return ReadResult::Data;
        }
        if (got == 0) return ReadResult::Closed;
        const os::Error error = os::LastError();
        if (error == os::Error::Interrupted || error == os::Error::WouldBlock) continue;  // wait again
        server_->LogLine("#" + std::to_string(id_) + " " + os::ErrorText("read failed"));
        return ReadResult::Closed;
    }
}

bool Connection::Write(std::string_view bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        long sent = os::Send(socket_, bytes.data() + done, bytes.size() - done);
        if (sent > 0) {
            server_->AppendSent(id_, bytes.substr(done, static_cast<size_t>(sent)));
            done += static_cast<size_t>(sent);
            continue;
        }
        const os::Error error = sent < 0 ? os::LastError() : os::Error::Other;
        if (error == os::Error::Interrupted) continue;
        if (error == os::Error::WouldBlock) {
            os::PollEntry entries[2] = {{socket_, os::kWritable, 0}, {server_->stopWaker_.handle(), os::kReadable, 0}};
            if (os::Poll(entries, 2, -1) < 0 || entries[1].revents) return false;
            continue;
        }
        server_->LogLine("#" + std::to_string(id_) + " " + os::ErrorText("send failed"));
        return false;
    }
    if (!bytes.empty() && server_->options_.log && server_->options_.log->enabled()) {
        server_->LogLine("#" + std::to_string(id_) + " sent " + std::to_string(bytes.size()) +
                         " bytes: " + EscapeBytes(bytes));
    }
    return true;
}

void Connection::ShutdownWrite() {
    os::ShutdownWrite(socket_);
    server_->LogLine("#" + std::to_string(id_) + " write side shut down");
}

bool Connection::Pause(std::chrono::milliseconds duration) {
    os::PollEntry stop{server_->stopWaker_.handle(), os::kReadable, 0};
    auto until = std::chrono::steady_clock::now() + duration;
    for (;;) {
        auto left = std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0) return true;
        // A timeout or failed poll goes round again and the deadline decides. Only the stop waker
        // becoming readable ends the pause early.
        if (os::Poll(&stop, 1, static_cast<int>(left.count())) > 0) return false;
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
    os::Socket s = OpenListening(options_.endpoint.address, port_, error);
    if (s == os::kNoSocket) return false;
    uint16_t bound = 0;
    // An ephemeral port is kept, so listening again uses the same one: port 0 may become 50123,
    // and a later SetListening(true) binds 50123.
    if (port_ == 0 && os::LocalPort(s, &bound)) port_ = bound;
    listener_ = s;
    return true;
}

bool TcpServer::Start(std::string *error) {
    if (running_) return true;
    port_ = options_.endpoint.port;
    if (!stopWaker_.Open(error) || !nudgeWaker_.Open(error)) {
        stopWaker_.Close();
        nudgeWaker_.Close();
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(listenMutex_);
        if (!OpenListener(error)) {
            stopWaker_.Close();
            nudgeWaker_.Close();
            return false;
        }
    }
    stopping_ = false;
    running_ = true;
    LogLine("listening on " + options_.endpoint.address + ":" + std::to_string(port_));
    acceptThread_ = std::thread([this] { AcceptLoop(); });
    return true;
}

// A socket closed while another thread polls it stays alive, and listening,
// until that poll ends. So the caller changes the listener, always here, once
// the accept thread has stepped aside: at once when it does not poll or
// accept on it (listenerBusy_ false: between two polls, or serving a
// connection of a sequential server), else after a nudge out of its poll.
// The accept thread does not take the listener again while a change waits.
bool TcpServer::SetListening(bool listening, std::string *error) {
    std::unique_lock<std::mutex> lock(listenMutex_);
    if (!running_) {
        if (error) *error = "server not running";
        return false;
    }
    ++listenWaiters_;
    if (listenerBusy_) nudgeWaker_.Wake();
    const bool aside = listenChanged_.wait_for(lock, std::chrono::seconds(5), [this] { return !listenerBusy_; });
    --listenWaiters_;
    std::string failure = aside ? ApplyListening(listening) : std::string("accept thread did not answer");
    lock.unlock();
    listenChanged_.notify_all();
    if (!failure.empty()) {
        if (error) *error = failure;
        return false;
    }
    return true;
}

// listenMutex_ held, listener not in use. The reason of a failure, or empty.
std::string TcpServer::ApplyListening(bool listening) {
    std::string failure;
    if (listening && listener_ == os::kNoSocket) {
        os::Close(reserve_);  // a bound socket keeps a Windows listener off the port
        if (OpenListener(&failure)) {
            LogLine("listening again on " + options_.endpoint.address + ":" + std::to_string(port_));
        }
    } else if (!listening && listener_ != os::kNoSocket) {
        // Keep the port: a bound socket that does not listen answers a connect
        // with a reset, so the client sees "connection refused".
        uint32_t address = 0;
        os::ParseAddress(options_.endpoint.address, &address);
        os::Close(listener_);
        reserve_ = os::OpenStream();
        if (reserve_ != os::kNoSocket && !os::Bind(reserve_, address, port_)) {
            LogLine(os::ErrorText("reserving the port"));
            os::Close(reserve_);
        }
        LogLine("listener closed: connections are refused");
    }
    return failure;
}

void TcpServer::AcceptLoop() {
    for (;;) {
        os::Socket listener;
        {
            std::unique_lock<std::mutex> lock(listenMutex_);
            listenChanged_.wait(lock, [this] { return listenWaiters_ == 0 || stopping_; });
            listener = listener_;
            listenerBusy_ = true;
        }
        os::PollEntry entries[3] = {{stopWaker_.handle(), os::kReadable, 0},
                                    {nudgeWaker_.handle(), os::kReadable, 0},
                                    {listener, os::kReadable, 0}};
        int n = os::Poll(entries, listener != os::kNoSocket ? 3 : 2, -1);
        os::Socket conn = os::kNoSocket;
        os::Error acceptError = os::Error::WouldBlock;
        uint32_t peerAddress = 0;
        uint16_t peerPort = 0;
        if (n > 0 && !entries[0].revents && listener != os::kNoSocket && entries[2].revents) {
            conn = os::Accept(listener, &peerAddress, &peerPort);
            if (conn == os::kNoSocket) acceptError = os::LastError();
        }
        {
            std::lock_guard<std::mutex> lock(listenMutex_);
            listenerBusy_ = false;
        }
        listenChanged_.notify_all();
        if (n < 0 || entries[0].revents) {
            os::Close(conn);
            break;
        }
        if (entries[1].revents) nudgeWaker_.Drain();
        if (conn == os::kNoSocket) {
            if (acceptError != os::Error::WouldBlock && acceptError != os::Error::Interrupted &&
                acceptError != os::Error::Aborted) {
                // Out of descriptors or memory: the listener stays readable, so
                // wait a little instead of spinning.
                LogLine(os::ErrorText("accept"));
                os::PollEntry stop{stopWaker_.handle(), os::kReadable, 0};
                os::Poll(&stop, 1, 100);
            }
            continue;
        }
        std::string peerText = os::FormatAddress(peerAddress) + ":" + std::to_string(peerPort);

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

void TcpServer::Serve(os::Socket socket, int id, std::string peer) {
    Connection connection(this, socket, id, std::move(peer));
    // The Connection lives only for this call, so a handler must not keep a reference to it.
    handler_(connection);
    os::Close(socket);
    {
        std::lock_guard<std::mutex> lock(recordMutex_);
        if (options_.record) records_[static_cast<size_t>(id - 1)].closed = true;
        // Counted after the socket is closed, so WaitForClosedConnections returns only when the
        // handler is done and the socket is gone.
        ++closed_;
    }
    recordChanged_.notify_all();
    LogLine("#" + std::to_string(id) + " closed");
}

void TcpServer::AppendReceived(int id, std::string_view bytes) {
    {
        std::lock_guard<std::mutex> lock(recordMutex_);
        // Without recording records_ stays empty, so the index is valid only under this check.
        if (options_.record) records_[static_cast<size_t>(id - 1)].received.append(bytes);
    }
    if (options_.log && options_.log->enabled()) {
        LogLine("#" + std::to_string(id) + " received " + std::to_string(bytes.size()) +
                " bytes: " + EscapeBytes(bytes));
    }
}

void TcpServer::AppendSent(int id, std::string_view bytes) {
    std::lock_guard<std::mutex> lock(recordMutex_);
    if (options_.record) records_[static_cast<size_t>(id - 1)].sent.append(bytes);
}

void TcpServer::Stop() {
    if (!running_) return;
    {
        // Under the lock: the accept thread may be about to wait for a change.
        std::lock_guard<std::mutex> lock(listenMutex_);
        stopping_ = true;
    }
    listenChanged_.notify_all();
    stopWaker_.Wake();
    if (acceptThread_.joinable()) acceptThread_.join();
    {
        std::lock_guard<std::mutex> lock(listenMutex_);
        os::Close(listener_);
        os::Close(reserve_);
        running_ = false;
    }
    stopWaker_.Close();
    nudgeWaker_.Close();
    LogLine("stopped");
}

std::vector<std::string> TcpServer::RecordedBytes(std::string Record::*direction) const {
    std::lock_guard<std::mutex> lock(recordMutex_);
    std::vector<std::string> out;
    out.reserve(records_.size());
    for (const Record &r : records_) out.push_back(r.*direction);
    return out;
}

std::vector<std::string> TcpServer::Received() const { return RecordedBytes(&Record::received); }

std::vector<std::string> TcpServer::Sent() const { return RecordedBytes(&Record::sent); }

// Returns a copy, so the caller can inspect it while connections go on appending.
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
    // The count is cumulative and checked before waiting, so connections that ended earlier count
    // too.
    return recordChanged_.wait_for(lock, limit, [&] { return closed_ >= count; });
}

bool TcpServer::WaitUntilIdle(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        bool waiting = false;
        {
            std::lock_guard<std::mutex> lock(listenMutex_);
            os::PollEntry entry{listener_, os::kReadable, 0};
            waiting = listener_ != os::kNoSocket && os::Poll(&entry, 1, 0) > 0;
        }
        std::unique_lock<std::mutex> lock(recordMutex_);
        if (!waiting && closed_ == accepted_) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        recordChanged_.wait_for(lock, std::chrono::milliseconds(5));
    }
}

bool TcpServer::WaitForConnections(int count, std::chrono::milliseconds limit) const {
    std::unique_lock<std::mutex> lock(recordMutex_);
    return recordChanged_.wait_for(lock, limit, [&] { return accepted_ >= count; });
}

}  // namespace tolvexsim
