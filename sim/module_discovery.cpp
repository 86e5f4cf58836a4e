#include "module_discovery.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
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

bool BindUdp(const std::string &address, uint16_t port, bool reuse, int *fd, std::string *error) {
    in_addr parsed{};
    if (inet_pton(AF_INET, address.c_str(), &parsed) != 1) {
        if (error) *error = "not a dotted IPv4 address: " + address;
        return false;
    }
    int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (s < 0) {
        if (error) *error = std::string("socket: ") + std::strerror(errno);
        return false;
    }
    int on = 1;
    if (reuse) setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    sa.sin_addr = parsed;
    if (bind(s, reinterpret_cast<sockaddr *>(&sa), sizeof sa) != 0) {
        if (error) *error = "bind " + address + ":" + std::to_string(port) + ": " + std::strerror(errno);
        close(s);
        return false;
    }
    *fd = s;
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
    if (!BindUdp(options_.listenAddress, options_.port, true, &listenFd_, error)) return false;
    sockaddr_in bound{};
    socklen_t length = sizeof bound;
    getsockname(listenFd_, reinterpret_cast<sockaddr *>(&bound), &length);
    port_ = ntohs(bound.sin_port);
    for (const SimulatedModule &module : modules_) {
        int fd = -1;
        if (!BindUdp(module.address, 0, false, &fd, error)) {
            Stop();
            return false;
        }
        replyFds_.push_back(fd);
    }
    if (pipe2(stopPipe_, O_CLOEXEC) != 0) {
        if (error) *error = std::string("pipe: ") + std::strerror(errno);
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
    if (stopPipe_[1] >= 0) {
        const char wake = 1;
        (void)!write(stopPipe_[1], &wake, 1);
    }
    if (thread_.joinable()) thread_.join();
    running_ = false;
    for (int &fd : stopPipe_) {
        if (fd >= 0) close(fd);
        fd = -1;
    }
    if (listenFd_ >= 0) close(listenFd_);
    listenFd_ = -1;
    for (int fd : replyFds_) close(fd);
    replyFds_.clear();
}

void DiscoveryResponder::Serve() {
    for (;;) {
        pollfd watch[2] = {{listenFd_, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
        if (poll(watch, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (watch[1].revents != 0) return;
        if ((watch[0].revents & POLLIN) == 0) continue;
        char datagram[2048];
        sockaddr_in from{};
        socklen_t fromLength = sizeof from;
        const ssize_t got = recvfrom(listenFd_, datagram, sizeof datagram, MSG_DONTWAIT,
                                     reinterpret_cast<sockaddr *>(&from), &fromLength);
        if (got < 0) continue;
        const std::string bytes(datagram, static_cast<size_t>(got));
        const bool query = got == 4 && std::memcmp(datagram, kQuery, 4) == 0;
        char peer[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &from.sin_addr, peer, sizeof peer);
        if (options_.log) {
            options_.log->Write(options_.name + ": from " + peer + ":" + std::to_string(ntohs(from.sin_port)) +
                                " " + EscapeBytes(bytes) + (query ? " (query)" : " (ignored)"));
        }
        if (query) {
            for (size_t i = 0; i < modules_.size(); ++i) {
                if (modules_[i].silent) continue;
                const std::string reply = ReplyFor(modules_[i]);
                sendto(replyFds_[i], reply.data(), reply.size(), MSG_NOSIGNAL,
                       reinterpret_cast<sockaddr *>(&from), fromLength);
                if (options_.log) {
                    options_.log->Write(options_.name + ": " + modules_[i].address + " " +
                                        FormatMac(modules_[i].mac) + " answers with " +
                                        std::to_string(reply.size()) + " bytes");
                }
            }
        }
        // Recorded after the replies went out, so that a waiter sees both.
        std::lock_guard<std::mutex> lock(mutex_);
        received_.push_back(bytes);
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
