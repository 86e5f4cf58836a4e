// The network module's discovery responder: answers the 4-byte query
// 00 00 00 F6 on UDP 30718 with a 30-byte reply that carries the module's MAC
// at offset 24. Several modules can share one responder (one network): each
// answers in the order added, from its own address, so the PC sees several
// replies with different source addresses.
//
// Sockets are created by Start() in the calling thread's network namespace;
// the serving thread may run anywhere after that.
#ifndef TOLVEX_SIM_MODULE_DISCOVERY_H
#define TOLVEX_SIM_MODULE_DISCOVERY_H

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "os.h"

namespace tolvexsim {

class Log;

using MacAddress = std::array<uint8_t, 6>;

// "0A-1B-2C-3D-4E-5F" or "0A:1B:...": false when malformed (either case accepted).
bool ParseMac(const std::string &text, MacAddress *mac);
std::string FormatMac(const MacAddress &mac, char separator = '-');

struct SimulatedModule {
    std::string address;  // dotted IPv4 the reply is sent from; must be local
    MacAddress mac{};
    int replyLength = 30;       // misbehaviour: another length (bytes past 30 are 0x00)
    bool silent = false;        // misbehaviour: never answers
    int unansweredQueries = 0;  // misbehaviour: the first N queries get no answer (as if lost)
};

class DiscoveryResponder {
public:
    struct Options {
        std::string listenAddress = "0.0.0.0";  // 0.0.0.0 also receives broadcasts
        uint16_t port = 30718;
        std::string name = "discovery";
        Log *log = nullptr;
        bool record = true;  // keep every datagram for Received()
    };

    explicit DiscoveryResponder(Options options);
    ~DiscoveryResponder();
    DiscoveryResponder(const DiscoveryResponder &) = delete;
    DiscoveryResponder &operator=(const DiscoveryResponder &) = delete;

    void AddModule(const SimulatedModule &module);  // before Start()
    bool Start(std::string *error = nullptr);
    void Stop();
    uint16_t port() const { return port_; }

    // Datagrams received, raw, in arrival order (queries and anything else).
    std::vector<std::string> Received() const;
    int QueryCount() const;  // well-formed queries among them
    bool WaitForQueries(int count, std::chrono::milliseconds limit) const;

    // The reply a module sends: bytes 0-3 00 00 00 F7, MAC at 24.
    static std::string ReplyFor(const SimulatedModule &module);

private:
    void Serve();

    Options options_;
    std::vector<SimulatedModule> modules_;
    std::vector<os::Socket> replySockets_;
    os::Socket listener_ = os::kNoSocket;
    os::Waker stopWaker_;
    uint16_t port_ = 0;
    std::thread thread_;
    std::atomic<bool> running_{false};

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<std::string> received_;
    int queries_ = 0;
};

}  // namespace tolvexsim

#endif
