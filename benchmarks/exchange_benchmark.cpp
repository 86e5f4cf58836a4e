// One exchange of each export family against the simulator on loopback,
// beside a minimal raw-socket client that puts the same bytes on the wire
// (blocking socket, one connection per exchange, reads as much as it can).
// Counters: heap allocations per call made on the calling thread (the
// simulator's own threads are not counted), and calls per second.
// scripts/bench-report.sh turns the output into one table.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "alloc_counter.h"
#include "board_simulator.h"
#include "link.h"
#include "module_pins.h"
#include "tolvex.h"

namespace {

constexpr const char *kBoard = "127.0.0.1";
constexpr const char *kModule = "127.88.0.1";  // the pin service has a fixed port

// The board serves one connection at a time on its accept thread: no thread
// start per connection, so both clients see the same, steadier server.
tolvexsim::BoardSimulator::Options BoardOptions() {
    tolvexsim::BoardSimulator::Options o;
    o.concurrent = false;
    return o;
}

struct Rig {
    tolvexsim::BoardSimulator board{BoardOptions()};
    std::unique_ptr<tolvexsim::PinService> pins;
    bool ok = false;

    Rig() {
        // The counter must see this thread's allocations, or every 0 below means nothing.
        const unsigned long long before = alloccount::ThisThread();
        void *volatile probe = std::malloc(16);
        std::free(probe);
        if (alloccount::ThisThread() == before) {
            std::fprintf(stderr, "allocation counter is not active\n");
            return;
        }
        std::string error;
        if (!board.Start(&error)) {
            std::fprintf(stderr, "board simulator: %s\n", error.c_str());
            return;
        }
        tolvexsim::PinService::Options options;
        options.endpoint = {kModule, 30704};
        pins = std::make_unique<tolvexsim::PinService>(options);
        if (!pins->Start(&error)) {
            std::fprintf(stderr, "pin service: %s\n", error.c_str());
            return;
        }
        En_Open();
        tolvex::LinkState = tolvex::kReady;  // whatever adapters this host has
        En_Set_PortNo(board.port());
        ok = true;
    }
};

Rig &TheRig() {
    static Rig rig;
    return rig;
}

// ---- the raw client ----------------------------------------------------

int RawConnect(const char *address, int port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    if (fd < 0) return -1;
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<uint16_t>(port));
    sa.sin_addr.s_addr = inet_addr(address);
    if (connect(fd, reinterpret_cast<sockaddr *>(&sa), sizeof sa) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

void RawClose(int fd) {
    shutdown(fd, SHUT_RDWR);
    close(fd);
}

// Sends `request`, reads until `end` is seen or `length` bytes arrived
// (length 0: only the end byte counts). 0 on success.
int RawExchange(const char *address, int port, const void *request, int requestLength, int end, int length) {
    const int fd = RawConnect(address, port);
    if (fd < 0) return -1;
    if (send(fd, request, static_cast<size_t>(requestLength), MSG_NOSIGNAL) != requestLength) {
        RawClose(fd);
        return -1;
    }
    unsigned char reply[256];
    int total = 0;
    int rc = -1;
    while (rc != 0) {
        const ssize_t n = recv(fd, reply + total, sizeof reply - static_cast<size_t>(total), 0);
        if (n <= 0) break;
        for (ssize_t i = 0; i < n; ++i) {
            if (end >= 0 && reply[total + i] == end) rc = 0;
        }
        total += static_cast<int>(n);
        if (length > 0 && total >= length) rc = 0;
    }
    RawClose(fd);
    return rc;
}

// The pin service's read packet for value 0, flag 0: 20 entries of 9 bytes.
std::string ReadPacket() {
    const unsigned char pins[20] = {2, 1, 0, 2, 0, 2, 0, 2, 0, 2, 0, 2, 0, 2, 0, 2, 0, 2, 1, 0};
    std::string packet;
    for (unsigned char p : pins) {
        const unsigned char entry[9] = {0x1B, 0x03, 0, 0, 0, p, 0, 0, 0};
        packet.append(reinterpret_cast<const char *>(entry), sizeof entry);
    }
    return packet;
}

// ---- the families ------------------------------------------------------

struct Family {
    const char *name;
    std::function<int()> library;  // 0 (or a value >= 0) on success
    std::function<int()> raw;
};

const Family &FamilyAt(int index);

void Run(benchmark::State &state, bool raw) {
    Rig &rig = TheRig();
    if (!rig.ok) {
        state.SkipWithError("simulator did not start");
        return;
    }
    const Family &f = FamilyAt(static_cast<int>(state.range(0)));
    state.SetLabel(f.name);
    const std::function<int()> &call = raw ? f.raw : f.library;
    unsigned long long allocations = 0;
    for (auto _ : state) {
        const unsigned long long before = alloccount::ThisThread();
        const int rc = call();
        allocations += alloccount::ThisThread() - before;
        if (rc < 0) {
            state.SkipWithError(("call failed: " + std::to_string(rc)).c_str());
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["allocs_per_call"] =
        benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
}

void BM_Library(benchmark::State &state) { Run(state, false); }
void BM_Raw(benchmark::State &state) { Run(state, true); }

const Family kFamilies[] = {
    {"text send (En_SendStr)", [] { return En_SendStr(kBoard, ":OUTPUT BYTE0,5\n", 16); },
     [] {
         const int fd = RawConnect(kBoard, TheRig().board.port());
         if (fd < 0) return -1;
         const bool sent = send(fd, ":OUTPUT BYTE0,5\n", 16, MSG_NOSIGNAL) == 16;
         RawClose(fd);
         return sent ? 0 : -1;
     }},
    {"text query (En_SendRecvStr)",
     [] {
         char reply[100];
         int size = sizeof reply;
         return En_SendRecvStr(kBoard, "*IDN?\n", 6, reply, &size, '\n');
     },
     [] { return RawExchange(kBoard, TheRig().board.port(), "*IDN?\n", 6, '\n', 0); }},
    {"text block (En_SendRecvBytes)",
     [] {
         unsigned char reply[100];
         int size = sizeof reply;
         return En_SendRecvBytes(kBoard, ":DATA?\n", 7, reply, &size, '\n');
     },
     [] { return RawExchange(kBoard, TheRig().board.port(), ":DATA?\n", 7, -1, 8); }},
    {"digital I/O (Kv_IO_Get_Di)", [] { return Kv_IO_Get_Di(kBoard); },
     [] { return RawExchange(kBoard, TheRig().board.port(), "i\r", 2, '\r', 0); }},
    {"firmware (Kv_Get_Firm_Version)",
     [] {
         char text[32];
         return Kv_Get_Firm_Version(kBoard, text, sizeof text);
     },
     [] { return RawExchange(kBoard, TheRig().board.port(), "v\r", 2, '\r', 0); }},
    {"AD reading (Kv_Ranu_AD_Get)",
     [] {
         unsigned short value;
         return Kv_Ranu_AD_Get(kBoard, 1, &value);
     },
     [] {
         const int port = TheRig().board.port();
         if (RawExchange(kBoard, port, "r\r", 2, -1, 12) != 0) return -1;
         return RawExchange(kBoard, port, "c\r", 2, '\r', 0);
     }},
    {"DA reading (Kv_Delo_DA_Get)",
     [] {
         unsigned short code;
         return Kv_Delo_DA_Get(kBoard, 1, &code);
     },
     [] { return RawExchange(kBoard, TheRig().board.port(), "d\r", 2, '\r', 0); }},
    {"DA setting (Kv_Delo_DA_Set)", [] { return Kv_Delo_DA_Set(kBoard, 1, 1000); },
     [] { return RawExchange(kBoard, TheRig().board.port(), "t0003E8\r", 8, '\r', 0); }},
    {"pins (Kv_Input)",
     [] {
         int value, status;
         return Kv_Input(kModule, &value, &status);
     },
     [] {
         static const std::string packet = ReadPacket();
         return RawExchange(kModule, 30704, packet.data(), static_cast<int>(packet.size()), -1, 100);
     }},
};

const Family &FamilyAt(int index) { return kFamilies[index]; }

constexpr int kFamilyCount = sizeof kFamilies / sizeof kFamilies[0];

BENCHMARK(BM_Library)->DenseRange(0, kFamilyCount - 1)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Raw)->DenseRange(0, kFamilyCount - 1)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
