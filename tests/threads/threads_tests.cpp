// The library called from several threads at once. Each thread has a board
// of its own (a tolvex-sim program: board service and network module on one
// address), and every board answers with markers of its own, so a reply that
// crossed over from another thread's exchange, or a result that no board
// sent, is seen. Built for Linux (the boards are started here) and for
// Windows (run under Wine; scripts/test-windows.sh starts the boards and
// names their addresses in TOLVEX_SIM_THREADS, separated by commas).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "call_lock.h"
#include "link.h"
#include "tolvex_ext.h"
#include "trace_lines.h"

#if !defined(_WIN32)
#include <fcntl.h>

#include "sim_process.h"
#include "test_support.h"
#endif

namespace {

constexpr int kThreads = 8;
constexpr int kCallsPerThread = 250;  // 2000 calls in all

// The markers of board k (1-based).
std::string Idn(int k) { return "THREAD-BOARD-" + std::to_string(k); }
std::string BlockBody(int k) { return "BLOCK-" + std::to_string(k); }
int DigitalInputs(int k) { return 0x40 + k; }
std::string Firmware(int k) {  // 20 characters for k = 1..99
    char text[32];
    std::snprintf(text, sizeof text, "FIRMWARE-OF-BOARD-%02d", k % 100);
    return text;
}
int PinsValue(int k) { return 16 + k; }
constexpr int kPinsStatus = 7;

std::vector<std::string> SplitList(const char *text) {
    std::vector<std::string> items;
    std::string item;
    for (const char *p = text;; ++p) {
        if (*p == ',' || *p == '\0') {
            if (!item.empty()) items.push_back(item);
            item.clear();
            if (*p == '\0') break;
        } else {
            item += *p;
        }
    }
    return items;
}

// The boards of one test run: named by the environment, or started here.
class Boards {
public:
    // False with a reason when the boards are not there.
    bool Start(std::string *why) {
        if (const char *list = std::getenv("TOLVEX_SIM_THREADS")) {
            addresses_ = SplitList(list);
            if (static_cast<int>(addresses_.size()) != kThreads) {
                *why = "TOLVEX_SIM_THREADS must name " + std::to_string(kThreads) + " addresses";
                return false;
            }
            return true;
        }
#if defined(_WIN32)
        *why = "TOLVEX_SIM_THREADS is not set (scripts/test-windows.sh sets it)";
        return false;
#else
        // 127.66.N.k, k = 1..8; another N when a run of another process holds one.
        for (int attempt = 0; attempt < 8; ++attempt) {
            const int net = 20 + (static_cast<int>(getpid()) + attempt * 37) % 230;
            processes_.clear();
            addresses_.clear();
            bool up = true;
            for (int k = 1; k <= kThreads && up; ++k) {
                const std::string address = "127.66." + std::to_string(net) + "." + std::to_string(k);
                auto process = std::make_unique<tolvex_test::SimProcess>();
                up = process->Start({"--address", address, "--idn", Idn(k), "--block-body", BlockBody(k),
                                     "--digital-inputs", std::to_string(DigitalInputs(k)),
                                     "--firmware-version", Firmware(k), "--module", "--pins-value",
                                     std::to_string(PinsValue(k)), "--pins-status",
                                     std::to_string(kPinsStatus)},
                                    4);
                processes_.push_back(std::move(process));
                addresses_.push_back(address);
            }
            if (up) return true;
        }
        *why = "no free 127.66.N.0/24 network for the boards";
        return false;
#endif
    }
    const std::string &Address(int k) const { return addresses_[k - 1]; }

private:
    std::vector<std::string> addresses_;
#if !defined(_WIN32)
    std::vector<std::unique_ptr<tolvex_test::SimProcess>> processes_;
#endif
};

// What the process holds that the library may leak: its descriptors on
// Linux; Wine reports no handle count, so there only the library's own.
int Descriptors() {
#if defined(_WIN32)
    return 0;
#else
    return tolvex_test::OpenDescriptorCount();
#endif
}

class ThreadsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        boards_ = new Boards;
        if (!boards_->Start(&why_)) return;
        En_Close();
        ready_ = En_Open() == 0;
        if (!ready_) why_ = "En_Open failed: this host has no IPv4 adapter besides loopback";
    }
    static void TearDownTestSuite() {
        En_Close();
        delete boards_;
        boards_ = nullptr;
    }
    void SetUp() override {
        if (!ready_) GTEST_SKIP() << why_;
        ASSERT_EQ(En_Open(), 0);
        En_Set_PortNo(10001);
    }
    static const char *Board(int k) { return boards_->Address(k).c_str(); }

    static Boards *boards_;
    static bool ready_;
    static std::string why_;
};
Boards *ThreadsTest::boards_ = nullptr;
bool ThreadsTest::ready_ = false;
std::string ThreadsTest::why_;

// One call of the mix against board k: an empty text when its result is
// right, otherwise what was wrong.
std::string MixedCall(int kind, int k, const char *board) {
    char text[100];
    switch (kind) {
        case 0: {
            int size = sizeof text;
            const int rc = En_SendRecvStr(board, "*IDN?\n", 6, text, &size, '\n');
            const std::string want = Idn(k) + "\r\n";
            if (rc != 0) return "En_SendRecvStr " + std::to_string(rc);
            if (size < 0 || size > static_cast<int>(sizeof text)) return "En_SendRecvStr length " + std::to_string(size);
            if (std::string(text, size) != want) return "En_SendRecvStr reply " + std::string(text, size);
            return "";
        }
        case 1: {
            unsigned char block[100];
            int size = sizeof block;
            const int rc = En_SendRecvBytes(board, ":DATA?\n", 7, block, &size, '\n');
            const std::string body = BlockBody(k);
            const std::string want = "#1" + std::to_string(body.size()) + body;
            if (size < 0 || size > static_cast<int>(sizeof block)) return "En_SendRecvBytes length " + std::to_string(size);
            const std::string got(reinterpret_cast<char *>(block), size);
            if (rc != 0) return "En_SendRecvBytes " + std::to_string(rc);
            if (got != want) return "En_SendRecvBytes reply " + got;
            return "";
        }
        case 2: {
            const int rc = Kv_IO_Get_Di(board);
            if (rc != DigitalInputs(k)) return "Kv_IO_Get_Di " + std::to_string(rc);
            return "";
        }
        case 3: {
            std::memset(text, 'x', sizeof text);
            const int rc = Kv_Get_Firm_Version(board, text, sizeof text);
            if (rc != 0) return "Kv_Get_Firm_Version " + std::to_string(rc);
            if (Firmware(k) != text) return "Kv_Get_Firm_Version text " + std::string(text, 20);
            return "";
        }
        case 4: {
            int value = -1;
            int status = -1;
            const int rc = Kv_Input(board, &value, &status);
            if (rc != 0) return "Kv_Input " + std::to_string(rc);
            if (value != PinsValue(k) || status != kPinsStatus) {
                return "Kv_Input value " + std::to_string(value) + " status " + std::to_string(status);
            }
            return "";
        }
        default: {
            const int rc = En_SendStr(board, ":OUTPUT BYTE0,7\n", 16);
            if (rc != 0) return "En_SendStr " + std::to_string(rc);
            return "";
        }
    }
}
constexpr int kKinds = 6;

TEST_F(ThreadsTest, EightThreadsEachGetTheirOwnBoardsReplies) {
    // Warm up (the first calls of a process take its one-time costs), then
    // count what the process holds.
    for (int k = 1; k <= kThreads; ++k) ASSERT_EQ(MixedCall(2, k, Board(k)), "");
    const int descriptors = Descriptors();

    std::atomic<int> waiting{kThreads};
    std::vector<std::vector<std::string>> wrong(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            const int k = t + 1;
            --waiting;
            while (waiting.load() > 0) std::this_thread::yield();  // all start together
            for (int i = 0; i < kCallsPerThread; ++i) {
                const std::string fault = MixedCall((i + t) % kKinds, k, Board(k));
                if (!fault.empty() && wrong[t].size() < 5) wrong[t].push_back(fault);
            }
        });
    }
    for (std::thread &thread : threads) thread.join();

    for (int t = 0; t < kThreads; ++t) {
        for (const std::string &fault : wrong[t]) ADD_FAILURE() << "thread " << t + 1 << ": " << fault;
    }
    EXPECT_EQ(tolvex::LinkState, tolvex::kReady);
    EXPECT_EQ(tolvex::LinkSocket, tolvex::platform::kNoSocket);
    EXPECT_EQ(tolvex::LinkEvent, tolvex::platform::kNoEvent);
    EXPECT_EQ(Descriptors(), descriptors);
    for (int k = 1; k <= kThreads; ++k) EXPECT_EQ(MixedCall(0, k, Board(k)), "");
}

// Every export, the Kv_ twins and the Tvx_ extension included, with
// arguments that make it return at once (refused arguments, settings, texts).
struct EveryExport {
    EveryExport() = default;
    EveryExport(const EveryExport &) = delete;  // the calls hold `this`
    char text[32];
    int size = sizeof text;
    unsigned short word = 0;
    short words[4] = {};
    unsigned short values[8] = {};
    unsigned char reply[100];
    short replyLen = 0;
    int a = 0, b = 0;
    int codes[8] = {}, status[4] = {};
    double volts = 0;
    TvxModule module{};
    const char *bad = "";   // refused by the address check, nothing sent
    std::string tracePath;  // what Tvx_SetTrace is given (empty: off)
    const std::vector<std::pair<const char *, std::function<int()>>> calls = {
        {"En_Open", [] { return En_Open(); }},
        {"En_Close", [] { return En_Close(); }},
        {"En_Set_PortNo", [] { return En_Set_PortNo(10001); }},
        {"En_Get_PortNo", [] { return En_Get_PortNo(); }},
        {"En_Get_Dll_Version", [this] { int n = sizeof text; return En_Get_Dll_Version(text, &n); }},
        {"Kv_Get_Dll_Version", [this] { return Kv_Get_Dll_Version(text, sizeof text); }},
        {"En_SendStr", [this] { return En_SendStr(bad, "x", 1); }},
        {"En_SendRecvStr", [this] { return En_SendRecvStr(bad, "x", 1, text, &size, '\n'); }},
        {"En_SendRecvBytes", [this] { return En_SendRecvBytes(bad, "x", 1, reply, &size, '\n'); }},
        {"En_Get_IPAddress", [this] { return En_Get_IPAddress("bad", text, &size); }},
        {"En_Set_IPAddress", [this] { return En_Set_IPAddress("bad", "10.0.0.1", 24); }},
        {"Kv_IO_Set_Do", [this] { return Kv_IO_Set_Do(bad, 1); }},
        {"Kv_IO_Get_Do", [this] { return Kv_IO_Get_Do(bad); }},
        {"Kv_IO_Get_Di", [this] { return Kv_IO_Get_Di(bad); }},
        {"Kv_Get_Firm_Version", [this] { return Kv_Get_Firm_Version(bad, text, sizeof text); }},
        {"Kv_Ranu_AD_Set_OffsetBinary", [this] { return Kv_Ranu_AD_Set_OffsetBinary(bad, 0); }},
        {"Kv_Ranu_AD_Set_Range", [this] { return Kv_Ranu_AD_Set_Range(bad, 0); }},
        {"Kv_Ranu_AD_Set_ScanSpeed", [this] { return Kv_Ranu_AD_Set_ScanSpeed(bad, 0); }},
        {"Kv_Ranu_AD_Set_ChannelInterval", [this] { return Kv_Ranu_AD_Set_ChannelInterval(bad, 1); }},
        {"Kv_Ranu_AD_Set_NumOfSampling", [this] { return Kv_Ranu_AD_Set_NumOfSampling(bad, 1); }},
        {"Kv_Ranu_AD_Set_Cyclic", [this] { return Kv_Ranu_AD_Set_Cyclic(bad, 1, 2); }},
        {"Kv_Ranu_AD_Get_Cyclic", [this] { return Kv_Ranu_AD_Get_Cyclic(bad, &word, &word); }},
        {"Kv_Ranu_AD_Get", [this] { return Kv_Ranu_AD_Get(bad, 1, &word); }},
        {"Kv_Ranu_AD_Get_MultiChannel", [this] { return Kv_Ranu_AD_Get_MultiChannel(bad, 8, values); }},
        {"Kv_Delo_DA_Set", [this] { return Kv_Delo_DA_Set(bad, 1, 0); }},
        {"Kv_Delo_DA_Set_MultiChannel", [this] { return Kv_Delo_DA_Set_MultiChannel(bad, 4, words); }},
        {"Kv_Delo_DA_Get", [this] { return Kv_Delo_DA_Get(bad, 1, &word); }},
        {"Kv_Delo_DA_Get_MultiChannel", [this] { return Kv_Delo_DA_Get_MultiChannel(bad, 4, values); }},
        {"Gpio_InOuts", [this] { return Gpio_InOuts(bad, 0, reply, &replyLen); }},
        {"Kv_Output", [this] { return Kv_Output(bad, 0); }},
        {"Kv_InOut", [this] { return Kv_InOut(bad, 0, &a, &b); }},
        {"Kv_Input", [this] { return Kv_Input(bad, &a, &b); }},
        {"Tvx_SetIoTimeout", [] { return Tvx_SetIoTimeout(0); }},
        {"Tvx_GetIoTimeout", [] { return Tvx_GetIoTimeout(); }},
        {"Tvx_Scan", [this] { return Tvx_Scan(0, &module, 1, &a); }},
        {"Tvx_ResultName", [this] { return Tvx_ResultName(ERR_SENDERR, text, sizeof text); }},
        {"Tvx_ResultMessage", [this] { return Tvx_ResultMessage(ERR_SENDERR, 1, text, sizeof text); }},
        {"Tvx_ParseBlockHeader", [this] { return Tvx_ParseBlockHeader("#15", 3, &a, &b); }},
        {"Tvx_CheckAddress", [this] { return Tvx_CheckAddress(bad); }},
        {"Tvx_ParseMac", [this] { return Tvx_ParseMac("bad", reply); }},
        {"Tvx_AdCodeToVolts", [this] { return Tvx_AdCodeToVolts(0, 0, 0, &volts); }},
        {"Tvx_GetVersion", [this] { return Tvx_GetVersion(&a, &b, &a, &b); }},
        {"Tvx_AdStatus", [this] { return Tvx_AdStatus(bad, status); }},
        {"Tvx_AdReadAll", [this] { return Tvx_AdReadAll(bad, codes, status); }},
        {"Tvx_SetTrace", [this] { return Tvx_SetTrace(tracePath.empty() ? nullptr : tracePath.c_str()); }},
#if !defined(_WIN32)
        // On Windows these are the same entries under a second name (Tolvex.def).
        {"Kv_Open", [] { return Kv_Open(); }},
        {"Kv_Close", [] { return Kv_Close(); }},
        {"Kv_Set_PortNo", [] { return Kv_Set_PortNo(10001); }},
        {"Kv_Get_PortNo", [] { return Kv_Get_PortNo(); }},
        {"Kv_Get_DllVersion", [this] { int n = sizeof text; return Kv_Get_DllVersion(text, &n); }},
        {"Kv_Set_IPAddress", [this] { return Kv_Set_IPAddress("bad", "10.0.0.1", 24); }},
        {"Kv_Delo_DA_Set_OffsetBinary", [this] { return Kv_Delo_DA_Set_OffsetBinary(bad, 0); }},
#endif
    };
};

// Every export waits while another call holds the lock.
TEST_F(ThreadsTest, EveryExportWaitsWhileACallRuns) {
    EveryExport every;
    const auto &exports = every.calls;
    std::vector<std::atomic<bool>> returned(exports.size());
    std::vector<std::thread> threads;
    tolvex::LockCalls();  // as a call in progress does
    for (std::size_t i = 0; i < exports.size(); ++i) {
        threads.emplace_back([&, i] {
            exports[i].second();
            returned[i] = true;
        });
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    for (std::size_t i = 0; i < exports.size(); ++i) {
        EXPECT_FALSE(returned[i]) << exports[i].first << " returned while another call held the lock";
    }
    tolvex::UnlockCalls();
    for (std::thread &thread : threads) thread.join();
    for (std::size_t i = 0; i < exports.size(); ++i) EXPECT_TRUE(returned[i]) << exports[i].first;
}

// With the trace on, every export writes one line under its own name (a twin
// under the name of the function it is).
TEST_F(ThreadsTest, EveryExportWritesItsLine) {
    EveryExport every;
    every.tracePath = ::testing::TempDir() + "tolvex-every-export.trace";
    std::remove(every.tracePath.c_str());
    ASSERT_EQ(Tvx_SetTrace(every.tracePath.c_str()), 0);
    std::vector<std::string> expected = {"Tvx_SetTrace"};
    const std::pair<const char *, const char *> twins[] = {
        {"Kv_Open", "En_Open"},
        {"Kv_Close", "En_Close"},
        {"Kv_Set_PortNo", "En_Set_PortNo"},
        {"Kv_Get_PortNo", "En_Get_PortNo"},
        {"Kv_Get_DllVersion", "En_Get_Dll_Version"},
        {"Kv_Set_IPAddress", "En_Set_IPAddress"},
        {"Kv_Delo_DA_Set_OffsetBinary", "Kv_Ranu_AD_Set_OffsetBinary"}};
    for (const auto &[name, call] : every.calls) {
        call();
        std::string traced = name;
        for (const auto &[twin, function] : twins) {
            if (traced == twin) traced = function;
        }
        expected.push_back(traced);
    }
    ASSERT_EQ(Tvx_SetTrace(nullptr), 0);
    int unparsed = 0;
    std::vector<std::string> names;
    for (const trace_lines::Line &line : trace_lines::Calls(trace_lines::ReadTrace(every.tracePath, &unparsed))) {
        names.push_back(line.name);
    }
    EXPECT_EQ(unparsed, 0);
    EXPECT_EQ(names, expected);
    std::remove(every.tracePath.c_str());
}

// What overlapping calls used to leave behind, and what a thread that ends
// inside a call still leaves: sockets bound to event objects that nobody
// closes, and LinkState not Ready. Opening gives all of it back.
TEST_F(ThreadsTest, OpeningGivesBackWhatACallLeftBehind) {
    using namespace tolvex;
    ASSERT_EQ(MixedCall(2, 1, Board(1)), "");
    const int descriptors = Descriptors();

    struct Left {
        platform::Socket socket;
        platform::Event event;
    };
    // Eight: every event slot of the POSIX backend; the Winsock backend
    // remembers sixteen sockets bound to events.
    std::vector<Left> left;
    for (int i = 0; i < 8; ++i) {
        const platform::Socket s = platform::OpenStreamSocket();
        ASSERT_NE(s, platform::kNoSocket);
        const platform::Event e = platform::CreateEvent();
        ASSERT_NE(e, platform::kNoEvent);
        ASSERT_TRUE(platform::BindEvents(s, e, platform::kEventRead | platform::kEventConnect | platform::kEventClose));
        left.push_back({s, e});
    }
    LinkSocket = left.back().socket;
    LinkEvent = left.back().event;
    LinkState = kTcpConnected;

    EXPECT_EQ(Kv_IO_Get_Di(Board(1)), ERR_ILLEGALSTATE_ONCONNECTION);
#if !defined(_WIN32)
    // With every event slot taken, only a new open brings the library back:
    // closing does not.
    ASSERT_EQ(platform::CreateEvent(), platform::kNoEvent);
    EXPECT_EQ(En_Close(), 0);
    LinkState = kReady;
    EXPECT_EQ(Kv_IO_Get_Di(Board(1)), ERR_WSACREATEEVENT);
#endif

    ASSERT_EQ(En_Open(), 0);
    EXPECT_EQ(LinkState, kReady);
    EXPECT_EQ(LinkSocket, platform::kNoSocket);
    EXPECT_EQ(LinkEvent, platform::kNoEvent);
    EXPECT_EQ(Descriptors(), descriptors);
    // Each socket left behind is closed.
#if defined(_WIN32)
    // Winsock binds no event to a closed socket.
    const platform::Event probe = platform::CreateEvent();
    ASSERT_NE(probe, platform::kNoEvent);
    for (const Left &l : left) EXPECT_FALSE(platform::BindEvents(l.socket, probe, platform::kEventRead));
    platform::CloseEvent(probe);
#else
    for (const Left &l : left) EXPECT_EQ(fcntl(static_cast<int>(l.socket), F_GETFD), -1);
#endif
    EXPECT_EQ(MixedCall(2, 1, Board(1)), "");
    EXPECT_EQ(MixedCall(4, 1, Board(1)), "");
}

}  // namespace
