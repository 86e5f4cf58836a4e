// A board played over real loopback sockets by a thread of the fuzzing
// process: it accepts the library's connection and plays a script (chunks of
// reply bytes, pauses, waiting for the command, an orderly close, a reset,
// holding the connection open), recording what it wrote and what it read.
// Built on the simulator's socket layer (sim/os.h), so it runs on POSIX and
// on Winsock alike.
#ifndef TOLVEX_FUZZ_SCRIPTED_PEER_H
#define TOLVEX_FUZZ_SCRIPTED_PEER_H

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "os.h"

namespace realfuzz {

namespace os = tolvexsim::os;

struct PeerStep {
    enum class Kind { Bytes,
                      Pause,
                      AwaitCommand,
                      Close,
                      Reset,
                      Hold };
    Kind kind;
    std::string bytes;  // Bytes only
};

// The steps of one connection.
using PeerScript = std::vector<PeerStep>;

struct ConnectionOutcome {
    std::string written;                 // bytes the kernel took from the peer, in order
    std::vector<std::string> datagrams;  // a datagram peer: each one it sent
    std::string received;                // bytes the library sent
    bool finSent = false;                // the peer closed its side in order
    bool reset = false;                  // the peer reset the connection
};

struct PeerOutcome {
    std::vector<ConnectionOutcome> connections;  // in order of acceptance
    int stale = 0;                               // further connections found waiting after the call
};

class ScriptedPeer {
public:
    ScriptedPeer() = default;
    ~ScriptedPeer();
    ScriptedPeer(const ScriptedPeer &) = delete;
    ScriptedPeer &operator=(const ScriptedPeer &) = delete;

    // Listens on address:port (port 0: ephemeral) and starts the thread. A
    // datagram peer plays a module's discovery service instead: each script
    // waits for one datagram (recorded as `received`) and answers its sender
    // with one datagram per Bytes step.
    bool Start(const std::string &address, std::uint16_t port, std::string *error, bool datagram = false);
    std::uint16_t port() const { return port_; }
    // A datagram peer: the source address a receiver on this system reads
    // for its datagrams (Wine reports 127.0.0.1 for every loopback address).
    const std::string &seenAddress() const { return seenAddress_; }

    // The next connections play `scripts`, one each, in order; a script
    // without a final Close, Reset or Hold closes in order after its last
    // step. The next connection is taken once the library has ended the one
    // before.
    void Arm(std::vector<PeerScript> scripts);
    // The library's call has returned: the peer stops playing, reads what is
    // left, resets its connection, resets every connection still waiting in
    // the backlog, and reports.
    PeerOutcome Finish();

private:
    void Run();
    void Play();
    void PlayDatagrams();
    bool ProbeSource(std::string *error);
    void PlayConnection(const PeerScript &steps, ConnectionOutcome *outcome);
    bool CallOver();
    bool SendAll(const std::string &bytes, ConnectionOutcome *outcome);
    void ReadAvailable(int waitMs, ConnectionOutcome *outcome);

    os::Socket listener_ = os::kNoSocket;
    os::Socket connection_ = os::kNoSocket;
    std::uint16_t port_ = 0;
    bool datagram_ = false;
    std::string seenAddress_;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool armed_ = false;
    bool callOver_ = false;
    bool played_ = false;
    bool quit_ = false;
    std::vector<PeerScript> scripts_;
    PeerOutcome outcome_;
};

}  // namespace realfuzz

#endif
