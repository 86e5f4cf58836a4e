#include "scripted_peer.h"

#include <chrono>

namespace realfuzz {

namespace {

// A pause of the script: long enough that the bytes before and after it
// usually reach the library in separate reads, short enough to keep a run in
// the milliseconds.
constexpr auto kPause = std::chrono::microseconds(200);
// The longest wait for the library's command, and for room to send.
constexpr int kAwaitCommandMs = 20;
constexpr int kSendWaitMs = 5;

os::Socket AcceptOne(os::Socket listener) {
    std::uint32_t address = 0;
    std::uint16_t port = 0;
    return os::Accept(listener, &address, &port);
}

}  // namespace

ScriptedPeer::~ScriptedPeer() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        quit_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
    os::Close(listener_);
}

bool ScriptedPeer::Start(const std::string &address, std::uint16_t port, std::string *error, bool datagram) {
    std::uint32_t ip = 0;
    if (!os::ParseAddress(address, &ip)) {
        *error = "not a dotted address: " + address;
        return false;
    }
    datagram_ = datagram;
    listener_ = datagram ? os::OpenDatagram(true) : os::OpenStream(false, true);
    if (listener_ == os::kNoSocket || !os::Bind(listener_, ip, port) || (!datagram && !os::Listen(listener_, 16)) ||
        !os::LocalPort(listener_, &port_)) {
        *error = os::ErrorText("peer listener");
        os::Close(listener_);
        return false;
    }
    if (datagram && !ProbeSource(error)) {
        os::Close(listener_);
        return false;
    }
    thread_ = std::thread([this] { Run(); });
    return true;
}

bool ScriptedPeer::ProbeSource(std::string *error) {
    std::uint32_t loopback = 0;
    os::ParseAddress("127.0.0.1", &loopback);
    os::Socket probe = os::OpenDatagram(false);
    std::uint16_t probePort = 0;
    bool seen = false;
    if (probe != os::kNoSocket && os::Bind(probe, loopback, 0) && os::LocalPort(probe, &probePort) &&
        os::SendTo(listener_, "probe", 5, loopback, probePort) == 5) {
        os::PollEntry entry{probe, os::kReadable, 0};
        char bytes[8];
        std::uint32_t from = 0;
        std::uint16_t fromPort = 0;
        if (os::Poll(&entry, 1, 1000) > 0 && os::ReceiveFrom(probe, bytes, sizeof bytes, &from, &fromPort) == 5) {
            seenAddress_ = os::FormatAddress(from);
            seen = true;
        }
    }
    os::Close(probe);
    if (!seen) *error = os::ErrorText("probe of the peer's source address");
    return seen;
}

void ScriptedPeer::Arm(std::vector<PeerScript> scripts) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        scripts_ = std::move(scripts);
        armed_ = true;
        callOver_ = false;
        played_ = false;
    }
    changed_.notify_all();
}

PeerOutcome ScriptedPeer::Finish() {
    std::unique_lock<std::mutex> lock(mutex_);
    callOver_ = true;
    changed_.notify_all();
    changed_.wait(lock, [this] { return played_; });
    played_ = false;
    return outcome_;
}

bool ScriptedPeer::CallOver() {
    std::lock_guard<std::mutex> lock(mutex_);
    return callOver_;
}

void ScriptedPeer::Run() {
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            changed_.wait(lock, [this] { return armed_ || quit_; });
            if (quit_) return;
            armed_ = false;
        }
        if (datagram_) {
            PlayDatagrams();
        } else {
            Play();
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            played_ = true;
        }
        changed_.notify_all();
    }
}

void ScriptedPeer::ReadAvailable(int waitMs, ConnectionOutcome *outcome) {
    if (connection_ == os::kNoSocket) return;
    os::PollEntry entry{connection_, os::kReadable, 0};
    if (os::Poll(&entry, 1, waitMs) <= 0) return;
    char bytes[4096];
    const long got = os::Receive(connection_, bytes, sizeof bytes);
    if (got > 0) {
        outcome->received.append(bytes, static_cast<std::size_t>(got));
    } else if (got == 0 || os::LastError() != os::Error::WouldBlock) {
        // The library closed (or reset) its side: this connection is over.
        os::CloseWithReset(connection_);
    }
}

bool ScriptedPeer::SendAll(const std::string &bytes, ConnectionOutcome *outcome) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const long n = os::Send(connection_, bytes.data() + sent, bytes.size() - sent);
        if (n > 0) {
            outcome->written.append(bytes, sent, static_cast<std::size_t>(n));
            sent += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && os::LastError() == os::Error::WouldBlock && !CallOver()) {
            os::PollEntry entry{connection_, os::kWritable, 0};
            os::Poll(&entry, 1, kSendWaitMs);
            continue;
        }
        return false;  // the library closed, or its call is over
    }
    return true;
}

void ScriptedPeer::PlayConnection(const PeerScript &steps, ConnectionOutcome *outcome) {
    bool ended = false;
    for (const PeerStep &step : steps) {
        if (connection_ == os::kNoSocket || ended || CallOver()) break;
        switch (step.kind) {
            case PeerStep::Kind::Bytes:
                if (!SendAll(step.bytes, outcome)) ended = true;
                break;
            case PeerStep::Kind::Pause:
                std::this_thread::sleep_for(kPause);
                break;
            case PeerStep::Kind::AwaitCommand: {
                const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kAwaitCommandMs);
                while (outcome->received.empty() && connection_ != os::kNoSocket &&
                       std::chrono::steady_clock::now() < deadline && !CallOver()) {
                    ReadAvailable(1, outcome);
                }
                break;
            }
            case PeerStep::Kind::Close:
                os::ShutdownWrite(connection_);
                outcome->finSent = true;
                ended = true;
                break;
            case PeerStep::Kind::Reset:
                os::CloseWithReset(connection_);
                outcome->reset = true;
                ended = true;
                break;
            case PeerStep::Kind::Hold:
                ended = true;
                break;
        }
    }
    if (!ended && connection_ != os::kNoSocket) {
        os::ShutdownWrite(connection_);
        outcome->finSent = true;
    }
    // Until the library ends the connection or its call returns: read what it sends.
    while (connection_ != os::kNoSocket && !CallOver()) ReadAvailable(1, outcome);
}

void ScriptedPeer::Play() {
    outcome_ = PeerOutcome{};
    for (const PeerScript &script : scripts_) {
        while (connection_ == os::kNoSocket && !CallOver()) {
            os::PollEntry entry{listener_, os::kReadable, 0};
            if (os::Poll(&entry, 1, 1) > 0) connection_ = AcceptOne(listener_);
        }
        if (connection_ == os::kNoSocket) break;
        outcome_.connections.emplace_back();
        PlayConnection(script, &outcome_.connections.back());
        if (connection_ != os::kNoSocket) {
            ReadAvailable(0, &outcome_.connections.back());
            os::CloseWithReset(connection_);
        }
    }
    {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return callOver_; });
    }
    // A connection the library made that no script took (or that it gave up
    // before the peer accepted it) must not reach the next run.
    for (;;) {
        os::Socket late = AcceptOne(listener_);
        if (late == os::kNoSocket) break;
        os::CloseWithReset(late);
        ++outcome_.stale;
    }
}

void ScriptedPeer::PlayDatagrams() {
    outcome_ = PeerOutcome{};
    char bytes[2048];
    for (const PeerScript &script : scripts_) {
        std::uint32_t from = 0;
        std::uint16_t fromPort = 0;
        long got = -1;
        while (got < 0 && !CallOver()) {
            os::PollEntry entry{listener_, os::kReadable, 0};
            if (os::Poll(&entry, 1, 1) > 0) got = os::ReceiveFrom(listener_, bytes, sizeof bytes, &from, &fromPort);
        }
        if (got < 0) break;
        outcome_.connections.emplace_back();
        ConnectionOutcome &exchange = outcome_.connections.back();
        exchange.received.assign(bytes, static_cast<std::size_t>(got));
        for (const PeerStep &step : script) {
            if (CallOver() || step.kind == PeerStep::Kind::Hold) break;
            if (step.kind == PeerStep::Kind::Pause) std::this_thread::sleep_for(kPause);
            if (step.kind != PeerStep::Kind::Bytes) continue;
            if (os::SendTo(listener_, step.bytes.data(), step.bytes.size(), from, fromPort) ==
                static_cast<long>(step.bytes.size())) {
                exchange.datagrams.push_back(step.bytes);
            }
        }
    }
    {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return callOver_; });
    }
    // Queries that no script took must not reach the next run.
    std::uint32_t from = 0;
    std::uint16_t fromPort = 0;
    while (os::ReceiveFrom(listener_, bytes, sizeof bytes, &from, &fromPort) >= 0) ++outcome_.stale;
}

}  // namespace realfuzz
