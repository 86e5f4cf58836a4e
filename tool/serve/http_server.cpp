#include "http_server.h"

#include <algorithm>
#include <chrono>

namespace tolvexserve {

namespace os = tolvexsim::os;

namespace {

long long NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

struct HttpServer::Gate {
    std::mutex mutex;
    HttpServer *server = nullptr;
};

struct HttpServer::Connection {
    enum class State { Reading,
                       Waiting,
                       Writing,
                       Streaming };
    std::uint64_t id = 0;
    os::Socket socket = os::kNoSocket;
    std::string localAddress;
    unsigned localPort = 0;
    State state = State::Reading;
    std::string in;
    std::string out;
    size_t outSent = 0;
    bool keepAlive = true;
    bool closeAfterWrite = false;
    long long readSince = 0;      // start of the wait for the present request
    bool requestStarted = false;  // some bytes of it have come
    long long lastSend = 0;       // the last time bytes left, or output was queued
    std::shared_ptr<ResponseStream> stream;

    size_t Pending() const { return out.size() - outSent; }
};

HttpServer::HttpServer(Handler handler, HttpLimits limits)
    : handler_(std::move(handler)), limits_(limits), gate_(std::make_shared<Gate>()) {
    gate_->server = this;
}

HttpServer::~HttpServer() {
    {
        std::lock_guard<std::mutex> lock(gate_->mutex);
        gate_->server = nullptr;
    }
    for (auto &[id, c] : connections_) os::Close(c->socket);
    os::Close(listener_);
}

bool HttpServer::Listen(std::uint32_t address, std::uint16_t port, std::string *error) {
    if (!waker_.Open(error)) return false;
    listener_ = os::OpenStream(false, true);
    if (listener_ == os::kNoSocket || !os::Bind(listener_, address, port) || !os::Listen(listener_, 64) ||
        !os::LocalPort(listener_, &port_)) {
        *error = os::ErrorText(("cannot listen on " + os::FormatAddress(address) + ":" + std::to_string(port)).c_str());
        os::Close(listener_);
        return false;
    }
    return true;
}

void HttpServer::Stop() {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    waker_.Wake();
}

void HttpServer::Wake() { waker_.Wake(); }

void HttpServer::Complete(std::uint64_t id, HttpResponse response) {
    std::lock_guard<std::mutex> lock(mutex_);
    completions_.push_back({id, std::move(response)});
    waker_.Wake();
}

void HttpServer::Run() {
    std::vector<os::PollEntry> entries;
    std::vector<std::uint64_t> ids;
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (stopping_) return;
        }
        entries.clear();
        ids.clear();
        entries.push_back({waker_.handle(), os::kReadable, 0});
        entries.push_back({listener_, os::kReadable, 0});
        for (auto &[id, c] : connections_) {
            unsigned events = 0;
            // Bytes behind a request are kept for later, up to one request's
            // worth; a stream's socket is watched for its peer's end (a read
            // of 0 bytes).
            if (c->in.size() < kMaxRequestHead + kMaxRequestBody || c->state == Connection::State::Streaming)
                events |= os::kReadable;
            if (c->Pending() > 0) events |= os::kWritable;
            entries.push_back({c->socket, events, 0});
            ids.push_back(id);
        }
        os::Poll(entries.data(), static_cast<int>(entries.size()), 250);
        if (entries[0].revents) waker_.Drain();
        TakeCompletions();
        if (entries[1].revents) Accept();

        const long long now = NowMs();
        for (size_t k = 0; k < ids.size(); ++k) {
            auto found = connections_.find(ids[k]);
            if (found == connections_.end()) continue;
            Connection &c = *found->second;
            const unsigned ready = entries[k + 2].revents;
            if (ready & os::kReadable) ReadFrom(c);
            if (connections_.count(ids[k]) && (ready & os::kWritable)) WriteTo(c);
        }
        // Streams take what has come; then the time limits.
        std::vector<std::uint64_t> expired;
        for (auto &[id, c] : connections_) {
            if (c->state == Connection::State::Streaming) {
                PullStream(*c);
                if (!connections_.count(id)) continue;
            }
            const bool waitingForRequest = c->state == Connection::State::Reading;
            if (waitingForRequest && c->requestStarted && now - c->readSince > limits_.requestTimeoutMs)
                expired.push_back(id);
            else if (waitingForRequest && !c->requestStarted && now - c->readSince > limits_.idleTimeoutMs)
                expired.push_back(id);
            else if (c->Pending() > 0 && now - c->lastSend > limits_.sendStallMs)
                expired.push_back(id);
        }
        for (std::uint64_t id : expired) {
            auto found = connections_.find(id);
            if (found == connections_.end()) continue;
            Connection &c = *found->second;
            if (c.state == Connection::State::Reading && c.requestStarted && c.Pending() == 0) {
                // Tell the client once, then close.
                c.state = Connection::State::Writing;
                c.closeAfterWrite = true;
                c.out = FormatResponse(JsonError(408, "the request did not arrive in time"), false);
                c.outSent = 0;
                c.lastSend = now;
                c.requestStarted = false;
                WriteTo(c);
            } else {
                CloseConnection(id);
            }
        }
    }
}

void HttpServer::Accept() {
    for (int k = 0; k < 16; ++k) {
        std::uint32_t peer = 0;
        std::uint16_t peerPort = 0;
        os::Socket s = os::Accept(listener_, &peer, &peerPort);
        if (s == os::kNoSocket) return;
        if (static_cast<int>(connections_.size()) >= limits_.maxConnections) {
            const std::string busy = FormatResponse(JsonError(503, "too many connections"), false);
            os::Send(s, busy.data(), busy.size());
            os::Close(s);
            continue;
        }
        auto c = std::make_unique<Connection>();
        c->id = nextId_++;
        c->socket = s;
        std::uint32_t local = 0;
        std::uint16_t localPort = 0;
        if (os::LocalEndpoint(s, &local, &localPort)) {
            c->localAddress = os::FormatAddress(local);
            c->localPort = localPort;
        }
        c->readSince = c->lastSend = NowMs();
        connections_[c->id] = std::move(c);
    }
}

void HttpServer::ReadFrom(Connection &c) {
    char buffer[16384];
    const long n = os::Receive(c.socket, buffer, sizeof buffer);
    if (n == 0) {
        CloseConnection(c.id);
        return;
    }
    if (n < 0) {
        if (os::LastError() != os::Error::WouldBlock && os::LastError() != os::Error::Interrupted)
            CloseConnection(c.id);
        return;
    }
    if (c.state == Connection::State::Streaming) return;  // a stream's client has nothing more to say
    c.in.append(buffer, static_cast<size_t>(n));
    if (c.state != Connection::State::Reading) return;
    if (!c.requestStarted) {
        c.requestStarted = true;
        c.readSince = NowMs();
    }
    Process(c);
}

void HttpServer::Process(Connection &c) {
    if (c.state != Connection::State::Reading || c.in.empty()) return;
    HttpRequest request;
    const ParseOutcome outcome = ParseRequest(c.in, &request);
    if (outcome.state == ParseState::NeedMore) return;
    if (outcome.state == ParseState::Bad) {
        c.in.clear();
        HttpResponse response = JsonError(outcome.errorStatus, outcome.error);
        response.close = true;
        StartResponse(c, std::move(response));
        return;
    }
    c.in.erase(0, outcome.consumed);
    c.keepAlive = request.keepAlive;
    request.localAddress = c.localAddress;
    request.localPort = c.localPort;
    c.state = Connection::State::Waiting;
    std::weak_ptr<Gate> gate = gate_;
    const std::uint64_t id = c.id;
    handler_(request, [gate, id](HttpResponse response) {
        if (auto g = gate.lock()) {
            std::lock_guard<std::mutex> lock(g->mutex);
            if (g->server) g->server->Complete(id, std::move(response));
        }
    });
}

void HttpServer::TakeCompletions() {
    std::vector<Completion> done;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        done.swap(completions_);
    }
    for (Completion &completion : done) {
        auto found = connections_.find(completion.id);
        if (found == connections_.end() || found->second->state != Connection::State::Waiting) continue;
        StartResponse(*found->second, std::move(completion.response));
    }
}

void HttpServer::StartResponse(Connection &c, HttpResponse response) {
    if (response.stream && streams_ >= limits_.maxStreams) {
        response = JsonError(503, "too many event streams");
        response.close = true;
    }
    if (response.close) c.keepAlive = false;
    std::shared_ptr<ResponseStream> stream = response.stream;
    c.out = FormatResponse(std::move(response), c.keepAlive);
    c.outSent = 0;
    c.lastSend = NowMs();
    if (stream) {
        c.stream = std::move(stream);
        c.state = Connection::State::Streaming;
        ++streams_;
    } else {
        c.state = Connection::State::Writing;
        c.closeAfterWrite = !c.keepAlive;
    }
    WriteTo(c);
}

void HttpServer::WriteTo(Connection &c) {
    while (c.Pending() > 0) {
        const long n = os::Send(c.socket, c.out.data() + c.outSent, c.Pending());
        if (n < 0) {
            if (os::LastError() == os::Error::WouldBlock || os::LastError() == os::Error::Interrupted) return;
            CloseConnection(c.id);
            return;
        }
        if (n == 0) return;
        c.outSent += static_cast<size_t>(n);
        c.lastSend = NowMs();
    }
    // A stream's buffer is used again at once; a response's is given back
    // (a kept-alive connection would hold the largest it ever sent).
    if (c.state == Connection::State::Streaming)
        c.out.clear();
    else
        std::string().swap(c.out);
    c.outSent = 0;
    if (c.state != Connection::State::Writing) return;
    if (c.closeAfterWrite) {
        CloseConnection(c.id);
        return;
    }
    c.state = Connection::State::Reading;
    c.requestStarted = !c.in.empty();
    c.readSince = NowMs();
    Process(c);  // a request that came right behind the last one
}

void HttpServer::PullStream(Connection &c) {
    if (c.Pending() >= limits_.maxStreamBacklog) {
        CloseConnection(c.id);  // its client does not read
        return;
    }
    const size_t before = c.out.size();
    const bool more = c.stream->Next(&c.out);
    if (c.out.size() != before && c.Pending() == c.out.size() - before) c.lastSend = NowMs();
    if (c.out.size() != before) WriteTo(c);
    if (!connections_.count(c.id)) return;
    if (!more && c.Pending() == 0) CloseConnection(c.id);
}

void HttpServer::CloseConnection(std::uint64_t id) {
    auto found = connections_.find(id);
    if (found == connections_.end()) return;
    if (found->second->state == Connection::State::Streaming) --streams_;
    os::Close(found->second->socket);
    connections_.erase(found);
}

}  // namespace tolvexserve
