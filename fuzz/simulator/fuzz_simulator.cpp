// What a peer may send to the simulator's services, in-process and over
// loopback: the board's command service (text commands and board letters),
// the module's pin service, its setup service and its discovery responder,
// each started as the program starts it (nothing recorded per exchange).
// After the input's bytes, a well-formed request to the same service must get
// its answer, and no service may have kept anything of the exchange.
//
// Input: service byte (0 board, 1 pins, 2 setup, 3 discovery), chunk byte
// (bits 0-5: piece size - 1; bit 6: reset instead of an orderly close; bit 7:
// do not wait for the service to end the connection), then the bytes.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "board_simulator.h"
#include "module_discovery.h"
#include "module_pins.h"
#include "module_setup.h"
#include "os.h"

namespace {

// A hang, not a slow machine: the services answer in microseconds.
constexpr int kAnswerWaitMs = 5000;
constexpr std::size_t kMaxDatagrams = 32;

[[noreturn]] void Fail(const std::string &what) {
    std::fprintf(stderr, "simulator fuzz: %s\n", what.c_str());
    std::abort();
}

void Require(bool condition, const char *what) {
    if (!condition) Fail(what);
}

struct Services {
    std::string address;
    std::uint32_t ip = 0;
    tolvexsim::BoardSimulator board;
    tolvexsim::PinService pins;
    tolvexsim::SetupService setup;
    tolvexsim::DiscoveryResponder discovery;
    tolvexsim::SimulatedModule module;

    static tolvexsim::BoardSimulator::Options BoardOptions(const std::string &address) {
        tolvexsim::BoardSimulator::Options o;
        o.address = address;
        o.record = false;
        return o;
    }
    template <class Options>
    static Options ModuleOptions(const std::string &address) {
        Options o;
        o.endpoint = {address, 0};
        o.record = false;
        return o;
    }
    static tolvexsim::DiscoveryResponder::Options DiscoveryOptions(const std::string &address) {
        tolvexsim::DiscoveryResponder::Options o;
        o.listenAddress = address;
        o.port = 0;
        o.record = false;
        return o;
    }

    explicit Services(const std::string &a)
        : address(a),
          board(BoardOptions(a)),
          pins(ModuleOptions<tolvexsim::PinService::Options>(a)),
          setup(ModuleOptions<tolvexsim::SetupService::Options>(a)),
          discovery(DiscoveryOptions(a)) {
        Require(tolvexsim::os::ParseAddress(a, &ip), "bad address");
        module.address = a;
        tolvexsim::ParseMac("02-10-20-30-40-01", &module.mac);
        discovery.AddModule(module);
        // The AD board's working time follows its settings, which an input
        // may raise to seconds; this fuzzer is about the bytes.
        board.WithBoardDevices([](tolvexsim::BoardDevices &devices) { devices.SetConversionMsPerUnit(0); });
        std::string error;
        if (!board.Start(&error) || !pins.Start(&error) || !setup.Start(&error) || !discovery.Start(&error)) {
            Fail(error);
        }
    }
};

Services &TheServices() {
    static Services *services = new Services("127.78.0.1");
    return *services;
}

tolvexsim::os::Socket Connect(const Services &s, std::uint16_t port) {
    tolvexsim::os::Socket socket = tolvexsim::os::OpenStream(true, false);
    Require(socket != tolvexsim::os::kNoSocket, "no socket");
    if (!tolvexsim::os::Connect(socket, s.ip, port)) Fail("the service refused a connection");
    return socket;
}

// Reads until `want` bytes came, the service closed (*closed), or the wait ran out.
std::string ReadAtLeast(tolvexsim::os::Socket socket, std::size_t want, bool *closed = nullptr) {
    std::string got;
    if (closed != nullptr) *closed = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kAnswerWaitMs);
    while (got.size() < want && std::chrono::steady_clock::now() < deadline) {
        tolvexsim::os::PollEntry entry{socket, tolvexsim::os::kReadable, 0};
        if (tolvexsim::os::Poll(&entry, 1, 50) <= 0) continue;
        char bytes[512];
        const long n = tolvexsim::os::Receive(socket, bytes, sizeof bytes);
        if (n <= 0) {
            if (closed != nullptr) *closed = true;
            break;
        }
        got.append(bytes, static_cast<std::size_t>(n));
    }
    return got;
}

void SendInPieces(tolvexsim::os::Socket socket, const std::uint8_t *data, std::size_t size, std::size_t piece) {
    for (std::size_t at = 0; at < size; at += piece) {
        const std::size_t n = std::min(piece, size - at);
        if (tolvexsim::os::Send(socket, reinterpret_cast<const char *>(data + at), n) < 0) return;
    }
}

// The input's bytes on one connection, then the end the input asks for.
void PlayStream(const Services &s, std::uint16_t port, const std::uint8_t *data, std::size_t size,
                std::uint8_t chunk) {
    tolvexsim::os::Socket socket = Connect(s, port);
    SendInPieces(socket, data, size, (chunk & 0x3F) + 1u);
    if (chunk & 0x40) {
        tolvexsim::os::CloseWithReset(socket);
        return;
    }
    tolvexsim::os::ShutdownWrite(socket);
    if ((chunk & 0x80) == 0) {
        bool closed = false;
        ReadAtLeast(socket, static_cast<std::size_t>(-1), &closed);
        Require(closed, "a service kept a connection open after the peer closed");
    }
    tolvexsim::os::CloseWithReset(socket);
}

void CheckBoard(const Services &s) {
    tolvexsim::os::Socket socket = Connect(s, s.board.port());
    tolvexsim::os::Send(socket, "*IDN?\n", 6);
    const std::string expected = std::string(tolvexsim::BoardSimulator::kDefaultIdn) + "\r\n";
    const std::string got = ReadAtLeast(socket, expected.size());
    tolvexsim::os::CloseWithReset(socket);
    if (got != expected) Fail("board: *IDN? answered with \"" + got + "\"");
    Require(s.board.Commands().empty(), "board: commands kept though recording is off");
}

void CheckPins(Services &s) {
    // A write packet of value 0: seventeen entries, the clock low in entry 1.
    std::string packet;
    for (int entry = 0; entry < 17; ++entry) {
        const int pins = entry < 14 ? (entry % 2 == 0 ? 0 : 2) : (entry == 14 ? 3 : entry == 15 ? 1
                                                                                                : 0);
        packet += std::string("\x1B\x03\x00\x00\x00", 5) + static_cast<char>(pins) + std::string(3, '\0');
    }
    tolvexsim::os::Socket socket = Connect(s, s.pins.server().port());
    tolvexsim::os::Send(socket, packet.data(), packet.size());
    const std::string expected = s.pins.AnswerFor(packet);
    const std::string got = ReadAtLeast(socket, expected.size());
    tolvexsim::os::CloseWithReset(socket);
    Require(got == expected, "pins: a well-formed packet got another answer");
    Require(s.pins.Packets().empty(), "pins: packets kept though recording is off");
}

void CheckSetup(Services &s) {
    tolvexsim::os::Socket socket = Connect(s, s.setup.server().port());
    std::string got = ReadAtLeast(socket, 3);
    Require(got == "*\r\n", "setup: no greeting");
    tolvexsim::os::Send(socket, "M", 1);
    got = ReadAtLeast(socket, 3);
    tolvexsim::os::CloseWithReset(socket);
    Require(got == "0\r\n", "setup: \"M\" not answered");
    Require(s.setup.Reports().empty(), "setup: reports kept though recording is off");
}

void PlayDatagrams(const Services &s, const std::uint8_t *data, std::size_t size, std::uint8_t chunk) {
    static const std::string kQuery("\x00\x00\x00\xF6", 4);
    tolvexsim::os::Socket socket = tolvexsim::os::OpenDatagram(false);
    Require(socket != tolvexsim::os::kNoSocket, "no datagram socket");
    const std::size_t piece = (chunk & 0x3F) + 1u;
    // Few enough datagrams that loopback's socket buffers never drop one.
    size = std::min(size, piece * kMaxDatagrams);
    int queries = 1;  // the well-formed one sent last
    for (std::size_t at = 0; at < size; at += piece) {
        const std::string datagram(reinterpret_cast<const char *>(data + at), std::min(piece, size - at));
        if (datagram == kQuery) ++queries;
        tolvexsim::os::SendTo(socket, datagram.data(), datagram.size(), s.ip, s.discovery.port());
    }
    tolvexsim::os::SendTo(socket, kQuery.data(), kQuery.size(), s.ip, s.discovery.port());
    // One 30-byte reply of the module per query, the last one included.
    const std::string expected = tolvexsim::DiscoveryResponder::ReplyFor(s.module);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kAnswerWaitMs);
    int replies = 0;
    while (replies < queries && std::chrono::steady_clock::now() < deadline) {
        tolvexsim::os::PollEntry entry{socket, tolvexsim::os::kReadable, 0};
        if (tolvexsim::os::Poll(&entry, 1, 50) <= 0) continue;
        char reply[64];
        std::uint32_t from = 0;
        std::uint16_t port = 0;
        const long n = tolvexsim::os::ReceiveFrom(socket, reply, sizeof reply, &from, &port);
        if (n < 0) continue;
        Require(std::string(reply, static_cast<std::size_t>(n)) == expected, "discovery: a reply of another form");
        ++replies;
    }
    tolvexsim::os::Close(socket);
    Require(replies == queries, "discovery: a query got no reply");
    Require(s.discovery.Received().empty(), "discovery: datagrams kept though recording is off");
}

// Every connection the service accepted has ended: nothing of this input
// lives on in a thread of the service.
void RequireAllEnded(const tolvexsim::TcpServer &server) {
    Require(server.WaitForClosedConnections(server.ConnectionCount(), std::chrono::milliseconds(kAnswerWaitMs)),
            "a connection of the service never ended");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size < 2) return 0;
    Services &s = TheServices();
    const std::uint8_t service = data[0] % 4;
    const std::uint8_t chunk = data[1];
    data += 2;
    size -= 2;
    switch (service) {
        case 0:
            PlayStream(s, s.board.port(), data, size, chunk);
            CheckBoard(s);
            Require(s.board.WaitForClosedConnections(s.board.ConnectionCount(), std::chrono::milliseconds(kAnswerWaitMs)),
                    "a connection of the board never ended");
            break;
        case 1:
            PlayStream(s, s.pins.server().port(), data, size, chunk);
            CheckPins(s);
            RequireAllEnded(s.pins.server());
            break;
        case 2:
            PlayStream(s, s.setup.server().port(), data, size, chunk);
            CheckSetup(s);
            RequireAllEnded(s.setup.server());
            break;
        default: PlayDatagrams(s, data, size, chunk); break;
    }
    return 0;
}
