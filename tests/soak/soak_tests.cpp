// Thousands of calls mixed over every export that talks TCP, a quarter of
// them against misbehaving boards and modules. The simulators run as separate
// tolvex-sim processes, so that the descriptors and the memory of this
// process are the library's alone: after the run they must be what they were
// after the first hundred calls, and LinkState Ready.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "fault_expectations.h"
#include "link.h"
#include "sim_process.h"
#include "test_support.h"
#include "tolvex.h"

extern char **environ;

namespace {

using namespace std::chrono_literals;
using tolvex_test::SimProcess;

constexpr int kCalls = 4000;
constexpr auto kTimeLimit = 150s;
constexpr int kWarmUp = 100;
// The limit of a call that must time out (a silent or stalled service): it
// costs this much each time. Every other call gets a limit a loaded machine
// cannot reach: a healthy service answers in microseconds, but a busy
// scheduler may keep the simulator from running for more than 100 ms.
constexpr int kSoakTimeoutMs = 100;
constexpr int kAnswerTimeoutMs = 2000;
constexpr const char *kLoopback = "127.0.0.1";

// Under AddressSanitizer or valgrind the resident size grows by itself
// (quarantine of freed blocks, fake stack frames, the tool's own tables), so
// it says nothing about the library there.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kResidentSizeMeans = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kResidentSizeMeans = false;
#else
constexpr bool kResidentSizeMeans = true;
#endif
#else
constexpr bool kResidentSizeMeans = true;
#endif

bool UnderValgrind() {
    const char *preload = std::getenv("LD_PRELOAD");
    return preload != nullptr && std::strstr(preload, "vgpreload") != nullptr;
}

long ResidentKiB() {
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "VmRSS:") {
            long kib = 0;
            status >> kib;
            return kib;
        }
        std::string rest;
        std::getline(status, rest);
    }
    return -1;
}

const faults::Row &RowNamed(const char *name) {
    for (const faults::Row &row : faults::kRows) {
        if (std::strcmp(row.name, name) == 0) return row;
    }
    return faults::kRows[0];
}

enum class Family { SendOnly,
                    Text,
                    Board,
                    Pins };

int Expected(Family family, const faults::Row &row) {
    switch (family) {
        case Family::SendOnly: return row.sendOnly;
        case Family::Text: return row.text;
        case Family::Board: return row.boardCommand;
        case Family::Pins: return row.pinService;
    }
    return 0;
}

// A target of the calls: a board port or a module address, and how it misbehaves.
struct Target {
    int port;             // board command port
    std::string address;  // module address (pin service on 30704)
    const faults::Row *row;
};

struct Export {
    const char *name;
    Family family;
    std::function<int(const char *address)> call;
};

std::vector<Export> Exports() {
    using F = Family;
    return {
        {"En_SendStr", F::SendOnly, [](const char *a) { return En_SendStr(a, ":OUTPUT BYTE0,5\n", 16); }},
        {"En_SendRecvStr", F::Text, [](const char *a) {
             char reply[100];
             int size = sizeof reply;
             return En_SendRecvStr(a, "*IDN?\n", 6, reply, &size, '\n');
         }},
        {"En_SendRecvBytes", F::Text, [](const char *a) {
             unsigned char reply[100];
             int size = sizeof reply;
             return En_SendRecvBytes(a, ":DATA?\n", 7, reply, &size, '\n');
         }},
        {"Kv_IO_Set_Do", F::Board, [](const char *a) { return Kv_IO_Set_Do(a, 1); }},
        {"Kv_IO_Get_Do", F::Board, [](const char *a) { int rc = Kv_IO_Get_Do(a); return rc > 0 ? 0 : rc; }},
        {"Kv_IO_Get_Di", F::Board, [](const char *a) { int rc = Kv_IO_Get_Di(a); return rc > 0 ? 0 : rc; }},
        {"Kv_Get_Firm_Version", F::Board, [](const char *a) {
             char text[32];
             return Kv_Get_Firm_Version(a, text, sizeof text);
         }},
        {"Kv_Ranu_AD_Set_Range", F::Board, [](const char *a) { return Kv_Ranu_AD_Set_Range(a, 1); }},
        {"Kv_Ranu_AD_Set_NumOfSampling", F::Board, [](const char *a) { return Kv_Ranu_AD_Set_NumOfSampling(a, 2); }},
        {"Kv_Ranu_AD_Set_Cyclic", F::Board, [](const char *a) { return Kv_Ranu_AD_Set_Cyclic(a, 1, 2); }},
        {"Kv_Ranu_AD_Get_Cyclic", F::Board, [](const char *a) {
             unsigned short first, second;
             return Kv_Ranu_AD_Get_Cyclic(a, &first, &second);
         }},
        {"Kv_Ranu_AD_Get", F::Board, [](const char *a) {
             unsigned short value;
             return Kv_Ranu_AD_Get(a, 2, &value);
         }},
        {"Kv_Ranu_AD_Get_MultiChannel", F::Board, [](const char *a) {
             unsigned short values[8];
             return Kv_Ranu_AD_Get_MultiChannel(a, 8, values);
         }},
        {"Kv_Delo_DA_Set", F::Board, [](const char *a) { return Kv_Delo_DA_Set(a, 2, 1000); }},
        {"Kv_Delo_DA_Set_MultiChannel", F::Board, [](const char *a) {
             static const short values[3] = {1, 2, 3};
             return Kv_Delo_DA_Set_MultiChannel(a, 3, values);
         }},
        {"Kv_Delo_DA_Get_MultiChannel", F::Board, [](const char *a) {
             unsigned short codes[4];
             return Kv_Delo_DA_Get_MultiChannel(a, 4, codes);
         }},
        {"Kv_Delo_DA_Set_OffsetBinary", F::Board, [](const char *a) { return Kv_Delo_DA_Set_OffsetBinary(a, 1); }},
        {"Gpio_InOuts", F::Pins, [](const char *a) {
             unsigned char answer[85];
             short count;
             return Gpio_InOuts(a, 0x33, answer, &count);
         }},
        {"Kv_Output", F::Pins, [](const char *a) { return Kv_Output(a, 0x44); }},
        {"Kv_InOut", F::Pins, [](const char *a) {
             int value, status;
             return Kv_InOut(a, 0x55, &value, &status);
         }},
        {"Kv_Input", F::Pins, [](const char *a) {
             int value, status;
             return Kv_Input(a, &value, &status);
         }},
    };
}

TEST(Soak, MixedCallsWithFaultsLeaveNothingBehind) {
    // Board services: one healthy, one per kind of misbehaviour.
    const std::vector<std::pair<std::string, const char *>> boardFaults = {
        {"none", "Healthy"},
        {"n", "RefusalN"},
        {"close:3", "CloseAfterN"},
        {"garbage", "Garbage"},
        {"stall:3", "PartialThenStall"},
        {"silent", "Silent"},
        {"refuse", "Refuse"},
        {"extra", "ExtraAfterReply"},
    };
    std::vector<std::unique_ptr<SimProcess>> processes;
    std::vector<Target> boards;
    for (const auto &[fault, row] : boardFaults) {
        auto p = std::make_unique<SimProcess>();
        ASSERT_TRUE(p->Start({"--board-port", "0", "--board-fault", fault}, 1)) << fault;
        boards.push_back({p->Port("board"), "", &RowNamed(row)});
        ASSERT_GT(boards.back().port, 0) << fault;
        processes.push_back(std::move(p));
    }
    // Pin services, each on an address of its own (the port is fixed).
    const std::vector<std::pair<std::string, const char *>> pinFaults = {
        {"none", "Healthy"}, {"short:40", "PartialThenStall"}, {"extra:1", "TooLong"}};
    std::vector<Target> modules;
    for (std::size_t i = 0; i < pinFaults.size(); ++i) {
        const std::string address = "127.87.0." + std::to_string(i + 1);
        auto p = std::make_unique<SimProcess>();
        ASSERT_TRUE(p->Start({"--no-board", "--module", "--module-address", address, "--pins-port", "30704",
                              "--setup-port", "0", "--discovery-port", "0", "--pins-fault", pinFaults[i].first},
                             3))
            << pinFaults[i].first;
        modules.push_back({0, address, &RowNamed(pinFaults[i].second)});
        processes.push_back(std::move(p));
    }

    En_Open();
    tolvex::LinkState = tolvex::kReady;  // whatever adapters this host has
    const std::vector<Export> exports = Exports();

    int descriptorsAfterWarmUp = -1;
    long residentAfterWarmUp = -1;
    int failures = 0;
    int calls = 0;
    int faulted = 0;
    const auto start = std::chrono::steady_clock::now();
    for (; calls < kCalls && std::chrono::steady_clock::now() - start < kTimeLimit; ++calls) {
        const Export &e = exports[static_cast<std::size_t>(calls) % exports.size()];
        // Every fourth call goes to a misbehaving service, in turn.
        const bool fault = calls % 4 == 3;
        const int turn = calls / 4;
        const Target &target = e.family == Family::Pins
                                   ? modules[fault ? 1 + turn % (modules.size() - 1) : 0]
                                   : boards[fault ? 1 + turn % (boards.size() - 1) : 0];
        faulted += fault ? 1 : 0;
        const int expected = Expected(e.family, *target.row);
        if (expected == faults::kNotApplicable) continue;
        if (e.family != Family::Pins) En_Set_PortNo(target.port);
        // An AD reading sets 5000 again: the limit is set before each call.
        tolvex::SetIoTimeout(expected == ERR_TIMEOUT_ONREAD ? kSoakTimeoutMs : kAnswerTimeoutMs);
        const int rc = e.call(e.family == Family::Pins ? target.address.c_str() : kLoopback);
        if (rc != expected || tolvex::LinkState != tolvex::kReady) {
            ADD_FAILURE() << "call " << calls << " " << e.name << " against " << target.row->name << ": " << rc
                          << " (expected " << expected << "), LinkState " << tolvex::LinkState;
            if (++failures > 10) break;
        }
        if (calls + 1 == kWarmUp) {
            descriptorsAfterWarmUp = tolvex_test::OpenDescriptorCount();
            residentAfterWarmUp = ResidentKiB();
        }
    }
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    const int descriptors = tolvex_test::OpenDescriptorCount();
    const long resident = ResidentKiB();
    std::printf("soak: %d calls (%d against faults) in %lld ms; descriptors %d -> %d; RSS %ld -> %ld KiB\n", calls,
                faulted, static_cast<long long>(elapsed.count()), descriptorsAfterWarmUp, descriptors,
                residentAfterWarmUp, resident);
    EXPECT_GE(calls, 1000) << "too few calls within the time limit";
    EXPECT_EQ(descriptors, descriptorsAfterWarmUp);
    EXPECT_EQ(tolvex::LinkState, tolvex::kReady);
    EXPECT_EQ(tolvex::LinkSocket, tolvex::platform::kNoSocket);
    EXPECT_EQ(tolvex::LinkEvent, tolvex::platform::kNoEvent);
    // The library allocates nothing; a few pages of slack for the test's own
    // stdio and the allocator's bookkeeping.
    if (kResidentSizeMeans && !UnderValgrind()) {
        EXPECT_LE(resident - residentAfterWarmUp, 64) << "RSS grew by " << (resident - residentAfterWarmUp) << " KiB";
    } else {
        std::printf("soak: resident size not compared under AddressSanitizer or valgrind\n");
    }
    En_Close();
}

}  // namespace
