#include "module_discovery.h"

#include <cstring>

#include "log.h"

namespace tolvexsim {
namespace {

constexpr unsigned char kQuery[4] = {0x00, 0x00, 0x00, 0xF6};
constexpr int kMacOffset = 24;

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

bool BindUdp(const std::string &address, uint16_t port, bool reuse, os::Socket *socket, std::string *error) {
    uint32_t parsed = 0;
    if (!os::ParseAddress(address, &parsed)) {
        if (error) *error = "not a dotted IPv4 address: " + address;
        return false;
    }
    os::Socket s = os::OpenDatagram(reuse);
    if (s == os::kNoSocket) {
        if (error) *error = os::ErrorText("socket");
        return false;
    }
    if (!os::Bind(s, parsed, port)) {
        if (error) *error = os::ErrorText(("bind " + address + ":" + std::to_string(port)).c_str());
        os::Close(s);
        return false;
    }
    *socket = s;
    return true;
}

}  // namespace

bool ParseMac(const std::string &text, MacAddress *mac) {
    if (text.size() != 17) return false;
    const char separator = text[2];
    if (separator != '-' && separator != ':') return false;
    for (int i = 0; i < 6; ++i) {
        if (i > 0 && text[3 * i - 1] != separator) return false;
        const int high = HexDigit(text[3 * i]);
        const int low = HexDigit(text[3 * i + 1]);
        if (high < 0 || low < 0) return false;
        (*mac)[i] = static_cast<uint8_t>(high * 16 + low);
    }
    return true;
}

std::string FormatMac(const MacAddress &mac, char separator) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (int i = 0; i < 6; ++i) {
        if (i > 0) out += separator;
        out += kHex[mac[i] >> 4];
        out += kHex[mac[i] & 0x0F];
    }
    return out;
}

DiscoveryResponder::DiscoveryResponder(Options options) : options_(std::move(options)) {}

DiscoveryResponder::~DiscoveryResponder() { Stop(); }

void DiscoveryResponder::AddModule(const SimulatedModule &module) { modules_.push_back(module); }

std::string DiscoveryResponder::ReplyFor(const SimulatedModule &module) {
    std::string reply(static_cast<size_t>(module.replyLength > 0 ? module.replyLength : 0), '\0');
    if (reply.size() >= 4) reply[3] = static_cast<char>(0xF7);
    for (int i = 0; i < 6 && kMacOffset + i < static_cast<int>(reply.size()); ++i) {
        reply[kMacOffset + i] = static_cast<char>(module.mac[i]);
    }
    return reply;
}

bool DiscoveryResponder::Start(std::string *error) {
    if (running_) return true;
    if (!BindUdp(options_.listenAddress, options_.port, true, &listener_, error)) return false;
    os::LocalPort(listener_, &port_);
    for (const SimulatedModule &module : modules_) {
        os::Socket s = os::kNoSocket;
        if (!BindUdp(module.address, 0, false, &s, error)) {
            Stop();
            return false;
        }
        replySockets_.push_back(s);
    }
    if (!stopWaker_.Open(error)) {
        Stop();
        return false;
    }
    running_ = true;
    thread_ = std::thread([this] { Serve(); });
    if (options_.log) {
        options_.log->Write(options_.name + ": listening on UDP " + options_.listenAddress + ":" +
                            std::to_string(port_) + " with " + std::to_string(modules_.size()) +
                            " module(s)");
    }
    return true;
}

void DiscoveryResponder::Stop() {
    if (stopWaker_.handle() != os::kNoSocket) stopWaker_.Wake();
    if (thread_.joinable()) thread_.join();
    running_ = false;
    stopWaker_.Close();
    os::Close(listener_);
    for (os::Socket &s : replySockets_) os::Close(s);
    replySockets_.clear();
}

void DiscoveryResponder::Serve() {
    int heard = 0;  // well-formed queries so far
    for (;;) {
        os::PollEntry watch[2] = {{listener_, os::kReadable, 0}, {stopWaker_.handle(), os::kReadable, 0}};
        if (os::Poll(watch, 2, -1) < 0) return;
        if (watch[1].revents != 0) return;
        if (watch[0].revents == 0) continue;
        char datagram[2048];
        uint32_t fromAddress = 0;
        uint16_t fromPort = 0;
        const long got = os::ReceiveFrom(listener_, datagram, sizeof datagram, &fromAddress, &fromPort);
        if (got < 0) continue;
        const std::string bytes(datagram, static_cast<size_t>(got));
        const bool query = got == 4 && std::memcmp(datagram, kQuery, 4) == 0;
        const std::string peer = os::FormatAddress(fromAddress);
        if (options_.log) {
            options_.log->Write(options_.name + ": from " + peer + ":" + std::to_string(fromPort) +
                                " " + EscapeBytes(bytes) + (query ? " (query)" : " (ignored)"));
        }
        if (query) {
            ++heard;
            for (size_t i = 0; i < modules_.size(); ++i) {
                if (modules_[i].silent || heard <= modules_[i].unansweredQueries) continue;
                const std::string reply = ReplyFor(modules_[i]);
                os::SendTo(replySockets_[i], reply.data(), reply.size(), fromAddress, fromPort);
                if (options_.log) {
                    options_.log->Write(options_.name + ": " + modules_[i].address + " " +
                                        FormatMac(modules_[i].mac) + " answers with " +
                                        std::to_string(reply.size()) + " bytes");
                }
            }
        }
        // Recorded after the replies went out, so that a waiter sees both.
        std::lock_guard<std::mutex> lock(mutex_);
        if (options_.record) received_.push_back(bytes);
        if (query) ++queries_;
        changed_.notify_all();
    }
}

std::vector<std::string> DiscoveryResponder::Received() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return received_;
}

int DiscoveryResponder::QueryCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return queries_;
}

bool DiscoveryResponder::WaitForQueries(int count, std::chrono::milliseconds limit) const {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return queries_ >= count; });
}

}  // namespace tolvexsim
