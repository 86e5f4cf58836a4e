// The I/O board's command service: text commands (":OUTPUT", ":OUTPUT?",
// ":INPUT?", ":OUT", ":OUT?", "*IDN?", ":DATA?" ...) and, on the same port,
// the single-letter board commands (board_devices.h). Output ports 0 and 1,
// input ports 2 and 3. See sim/README.md for the command set.
#ifndef TOLVEX_SIM_BOARD_SIMULATOR_H
#define TOLVEX_SIM_BOARD_SIMULATOR_H

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "board_devices.h"
#include "fault.h"
#include "tcp_server.h"

namespace tolvexsim {

class BoardSimulator {
public:
    struct Options {
        std::string address = "127.0.0.1";
        uint16_t port = 0;       // 0: ephemeral, see port()
        bool concurrent = true;  // connections on threads of their own
        Log *log = nullptr;      // optional: what was received and sent
        bool record = true;      // keep every connection's bytes for Received() and Commands()
    };

    static constexpr const char *kDefaultIdn = "ORMAND,QUILLET-IO,SIM00001,1.00";
    static constexpr const char *kDefaultBlockBody = "HELLO";

    BoardSimulator() : BoardSimulator(Options()) {}
    explicit BoardSimulator(Options options);
    ~BoardSimulator();

    bool Start(std::string *error = nullptr);
    void Stop();
    uint16_t port() const { return server_.port(); }
    const std::string &address() const { return server_.address(); }

    // Ports: 0 and 1 are outputs, 2 and 3 inputs. False for another port.
    bool SetInputPort(int port, uint8_t value);
    bool SetOutputPort(int port, uint8_t value);
    int InputPort(int port) const;   // -1 for a port that is not an input
    int OutputPort(int port) const;  // -1 for a port that is not an output

    void SetIdn(std::string idn);         // reply of "*IDN?" (terminator added)
    void SetBlockBody(std::string body);  // body of the ":DATA?" block, any bytes
    // Sent once when a connection is accepted, before any command.
    void SetGreeting(std::string bytes);
    // Ends every text reply with `terminator` instead of the automatic choice
    // (CR LF, or EOT for a command that ended with EOT); nullopt: automatic.
    void SetReplyTerminator(std::optional<std::string> terminator);
    // The exact command text (without its delimiter) gets `reply`, sent as is.
    void SetCannedReply(std::string command, std::string reply);

    // Misbehaviour; taken by each connection when it is accepted. Refuse
    // closes the listener at once; any other kind listens again.
    bool SetFault(Fault fault, std::string *error = nullptr);
    bool SetFault(FaultKind kind, int count = 0) {
        Fault fault;
        fault.kind = kind;
        fault.count = count;
        return SetFault(fault);
    }
    Fault fault() const;
    // Connection number `id` (1 for the first accepted) takes `fault` instead
    // of the service's fault: one misbehaving exchange among normal ones.
    void SetConnectionFault(int id, Fault fault);

    // Runs `f(BoardDevices&)` under the state lock: the boards behind the
    // single-letter commands.
    template <class F>
    auto WithBoardDevices(F &&f) {
        std::lock_guard<std::mutex> lock(mutex_);
        return f(devices_);
    }

    // The record of the service (see TcpServer).
    std::vector<std::string> Received() const { return server_.Received(); }
    std::vector<std::string> Sent() const { return server_.Sent(); }
    int ConnectionCount() const { return server_.ConnectionCount(); }
    int ClosedConnectionCount() const { return server_.ClosedConnectionCount(); }
    bool WaitForClosedConnections(int count, std::chrono::milliseconds limit) const {
        return server_.WaitForClosedConnections(count, limit);
    }
    bool WaitForConnections(int count, std::chrono::milliseconds limit) const {
        return server_.WaitForConnections(count, limit);
    }
    bool WaitUntilIdle(std::chrono::milliseconds limit) { return server_.WaitUntilIdle(limit); }
    // Every command carried out or refused, without its delimiter, in order.
    std::vector<std::string> Commands() const;

    // The reply to one command, without sockets and faults; `delimiter` is the
    // byte that ended it. Empty bytes: no reply.
    struct Reply {
        std::string bytes;
        std::chrono::milliseconds delay{0};  // before the first byte
    };
    Reply Respond(std::string_view command, char delimiter);

private:
    void Serve(Connection &connection);
    std::string ExecuteText(std::string_view command, const std::string &terminator);
    std::string Terminator(char delimiter) const;

    mutable std::mutex mutex_;
    uint8_t outputs_[2] = {0, 0};
    uint8_t inputs_[2] = {0, 0};
    std::string idn_ = kDefaultIdn;
    std::string blockBody_ = kDefaultBlockBody;
    std::string greeting_;
    std::optional<std::string> terminator_;
    std::map<std::string, std::string> canned_;
    Fault fault_;
    std::map<int, Fault> connectionFaults_;
    const bool record_;
    std::vector<std::string> commands_;
    BoardDevices devices_;  // the digital I/O, AD and DA boards (all by default)

    TcpServer server_;
};

}  // namespace tolvexsim

#endif
