// The boards the exchange benchmark talks to, in a process of their own so
// that a client's system calls can be counted alone and the boards can sit in
// another network namespace. Each reply kind has its own board (one
// connection at a time, nothing recorded); the single-letter commands go to
// any of them. Prints "NAME PORT" per board, then "ready", and runs until its
// standard input closes.
//
//   bench_board [--address A] [--module-address M]
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "board_simulator.h"
#include "module_pins.h"

namespace {

// 92 characters, 94 bytes with CR LF: an identification of a realistic length.
const char kLongIdn[] =
    "ORMAND,QUILLET-IO-8AD4DA,SIM00001-2026-0417,FW 1.00.17 FPGA 2.4.9 CAL 2026-11-30 OPT AD8 DA4";

std::string Body(size_t length) {
    std::string body(length, '\0');
    for (size_t i = 0; i < length; ++i) body[i] = static_cast<char>((i * 131 + 7) & 0xFF);  // LF bytes too
    return body;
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

    struct Board {
        const char *name;
        std::unique_ptr<tolvexsim::BoardSimulator> sim;
    };
    std::vector<Board> boards;
    for (const char *name : {"idn33", "idn94", "block100k", "block1m", "block10m"}) {
        tolvexsim::BoardSimulator::Options o;
        o.address = address;
        o.concurrent = false;
        o.record = false;
        boards.push_back({name, std::make_unique<tolvexsim::BoardSimulator>(o)});
    }
    boards[1].sim->SetIdn(kLongIdn);
    boards[2].sim->SetBlockBody(Body(100 * 1000));
    boards[3].sim->SetBlockBody(Body(1000 * 1000));
    boards[4].sim->SetBlockBody(Body(10 * 1000 * 1000));
    // A block ends with LF alone, so that a session kept open reads exactly
    // one reply per query.
    for (int b = 2; b <= 4; ++b) boards[b].sim->SetReplyTerminator(std::string("\n"));
    for (Board &b : boards) {
        std::string error;
        if (!b.sim->Start(&error)) {
            std::fprintf(stderr, "board %s: %s\n", b.name, error.c_str());
            return 1;
        }
        std::printf("%s %d\n", b.name, b.sim->port());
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
