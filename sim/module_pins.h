// The network module's pin service on TCP 30704 with a clocked serial device
// behind the pins. Each 9-byte entry (1B, mask 03 00 00 00, pins p 00 00 00)
// sets pins 0 (data) and 1 (clock); every entry is answered with 5 bytes:
// 1B, the pin states (bit 2 driven by the device), 00 00 00.
//
// A packet whose entry 1 sets no pin is a write packet (17 entries: seven
// clocked data bits, then 3, 1, 0); one whose entry 1 sets pin 0 is a read
// packet (20 entries: 2, 1, 0, seven clocked bits, 2 + flag, 1, 0). In a read
// packet the device drives pin 2 in the answers to entries 3-9 with its value
// (bit 0 first), in entry 10 with its spare bit and in entries 11-14 with its
// status nibble (bit 0 first). The answer goes out in one write once the
// whole packet has arrived.
#ifndef TOLVEX_SIM_MODULE_PINS_H
#define TOLVEX_SIM_MODULE_PINS_H

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "tcp_server.h"

namespace tolvexsim {

class Log;

// The status nibble the device shows for a status code: 0 -> 15, 1 -> 14,
// 7 -> 12, 31 -> 8, anything else -> 0.
int StatusNibbleFor(int status);

struct PinPacketReport {
    bool readPacket = false;
    int entries = 0;
    int clockedValue = 0;  // the seven data bits clocked in, bit 0 first
    int flag = -1;         // read packets: entry 17 minus 2
    std::vector<int> pinBytes;
    std::vector<std::string> errors;
};

class PinService {
public:
    struct Options {
        Endpoint endpoint{"127.0.0.1", 30704};
        int deviceValue = 0;    // 0..127, what the device shifts out
        int statusNibble = 15;  // 0..15
        int spareBit = 0;       // pin 2 in the answer to entry 10
        int answerLimit = -1;   // misbehaviour: send only this many answer bytes, then stall
        int extraBytes = 0;     // misbehaviour: this many bytes more, in the same write
        Log *log = nullptr;
        bool record = true;  // keep every packet for Packets() and the bytes for server()
    };

    explicit PinService(Options options);
    ~PinService();

    bool Start(std::string *error = nullptr);  // in the calling thread's network namespace
    void Stop();
    TcpServer &server() { return *server_; }

    void SetDevice(int value, int statusNibble);
    std::vector<PinPacketReport> Packets() const;  // every complete packet, in order

    // The answer the service gives to a whole packet (no misbehaviour).
    std::string AnswerFor(const std::string &packet) const;

private:
    void Handle(Connection &connection);
    PinPacketReport Inspect(const std::string &packet) const;

    Options options_;
    std::unique_ptr<TcpServer> server_;
    mutable std::mutex mutex_;
    std::vector<PinPacketReport> packets_;
};

}  // namespace tolvexsim

#endif
