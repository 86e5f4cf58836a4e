// The boards the exchange benchmark talks to, in a process of their own so
// that a client's system calls can be counted alone and the boards can sit in
// another network namespace. Each reply kind has its own board (one
// connection at a time, nothing recorded); the single-letter commands go to
// any of them. The blocks come from a server of their own that sends one
// prebuilt reply (the simulator builds each reply anew, 10 MB per call, which
// would be measured with every client). Prints "NAME PORT" per board, then
// "ready", and runs until its standard input closes.
//
//   bench_board [--address A] [--module-address M]
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "board_simulator.h"
#include "module_pins.h"
#include "tcp_server.h"

namespace {

// 92 characters, 94 bytes with CR LF: an identification of a realistic length.
const char kLongIdn[] =
    "ORMAND,QUILLET-IO-8AD4DA,SIM00001-2026-0417,FW 1.00.17 FPGA 2.4.9 CAL 2026-11-30 OPT AD8 DA4";

std::string Body(size_t length) {
    std::string body(length, '\0');
    for (size_t i = 0; i < length; ++i) body[i] = static_cast<char>((i * 131 + 7) & 0xFF);  // LF bytes too
    return body;
}

// A definite-length block, LF after it: the reply to any command that ends
// with LF; the connection is read on until the peer closes.
std::unique_ptr<tolvexsim::TcpServer> BlockServer(const std::string &address, size_t bodyLength) {
    const std::string body = Body(bodyLength);
    const std::string length = std::to_string(body.size());
    auto reply = std::make_shared<const std::string>("#" + std::to_string(length.size()) + length + body + "\n");
    tolvexsim::TcpServer::Options options;
    options.endpoint = {address, 0};
    options.concurrent = false;
    options.record = false;
    return std::make_unique<tolvexsim::TcpServer>(options, [reply](tolvexsim::Connection &connection) {
        std::string pending;
        for (;;) {
            if (connection.Read(&pending) != tolvexsim::Connection::ReadResult::Data) return;
            for (size_t end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
                pending.erase(0, end + 1);
                if (!connection.Write(*reply)) return;
            }
        }
    });
}

// Starts a board and prints its line.
template <typename Server>
bool Started(const char *name, Server &server) {
    std::string error;
    if (!server.Start(&error)) {
        std::fprintf(stderr, "board %s: %s\n", name, error.c_str());
        return false;
    }
    std::printf("%s %d\n", name, server.port());
    return true;
}

}  // namespace

int main(int argc, char **argv) {
    std::string address = "127.0.0.1";
    std::string module;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--address") == 0) address = argv[i + 1];
        if (std::strcmp(argv[i], "--module-address") == 0) module = argv[i + 1];
    }
    static_assert(sizeof kLongIdn - 1 == 92, "94-byte reply");

    std::unique_ptr<tolvexsim::BoardSimulator> text[2];
    for (auto &board : text) {
        tolvexsim::BoardSimulator::Options o;
        o.address = address;
        o.concurrent = false;
        o.record = false;
        board = std::make_unique<tolvexsim::BoardSimulator>(o);
    }
    text[1]->SetIdn(kLongIdn);
    std::unique_ptr<tolvexsim::TcpServer> blocks[3] = {
        BlockServer(address, 100 * 1000), BlockServer(address, 1000 * 1000), BlockServer(address, 10 * 1000 * 1000)};
    if (!Started("idn33", *text[0]) || !Started("idn94", *text[1]) || !Started("block100k", *blocks[0]) ||
        !Started("block1m", *blocks[1]) || !Started("block10m", *blocks[2])) {
        return 1;
    }
    std::unique_ptr<tolvexsim::PinService> pins;
    if (!module.empty()) {
        tolvexsim::PinService::Options options;
        options.endpoint = {module, 30704};
        pins = std::make_unique<tolvexsim::PinService>(options);
        std::string error;
        if (!pins->Start(&error)) {
            std::fprintf(stderr, "pin service: %s\n", error.c_str());
            return 1;
        }
        std::printf("pins 30704\n");
    }
    std::printf("ready\n");
    std::fflush(stdout);
    char sink[64];
    while (read(0, sink, sizeof sink) > 0) {
    }
    return 0;
}
