// Discovery by MAC end to end: the library in the PC namespace, simulated
// modules answering on the lab's networks.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "discovery.h"
#include "discovery_fixture.h"
#include "link.h"
#include "module_discovery.h"
#include "test_support.h"
#include "tolvex.h"
#include "tolvex_ext.h"
#include "trace_lines.h"

namespace {

using tolvexsim::DiscoveryResponder;
using tolvexsim::SimulatedModule;

constexpr const char *kTarget = "0A-1B-2C-3D-4E-5F";
constexpr int kTimeoutMs = 300;

// A device that answers every query with replies of other modules, one
// every kFloodEveryMs, for as long as it is left running (at most kFloodLimit
// replies); and, when told to, the matching module's reply from its own
// address, that long after the query.
class ReplyFlood {
public:
    static constexpr int kFloodEveryMs = 15;  // faster than the replies' restarts run out
    static constexpr int kFloodLimit = 400;

    // Creates the sockets in the calling thread's namespace.
    bool Open(const std::string &floodAddress, const std::string &moduleAddress) {
        listen_ = Bound("0.0.0.0", 30718);
        flood_ = Bound(floodAddress, 0);
        module_ = Bound(moduleAddress, 0);
        return listen_ >= 0 && flood_ >= 0 && module_ >= 0;
    }
    void Start(const char *moduleMac, int matchAfterMs) {
        tolvexsim::SimulatedModule other;
        tolvexsim::ParseMac("0A-1B-2C-3D-4E-50", &other.mac);
        tolvexsim::SimulatedModule module;
        tolvexsim::ParseMac(moduleMac, &module.mac);
        const std::string flood = DiscoveryResponder::ReplyFor(other);
        const std::string match = DiscoveryResponder::ReplyFor(module);
        thread_ = std::thread([this, flood, match, matchAfterMs] { Serve(flood, match, matchAfterMs); });
    }
    int Sent() const { return sent_; }
    // Milliseconds from the query to the latest reply of the flood sent.
    int LastSentMs() const { return lastSentMs_; }
    ~ReplyFlood() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        for (int fd : {listen_, flood_, module_}) {
            if (fd >= 0) close(fd);
        }
    }

private:
    static int Bound(const std::string &address, int port) {
        const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(static_cast<uint16_t>(port));
        sa.sin_addr.s_addr = inet_addr(address.c_str());
        if (fd < 0 || bind(fd, reinterpret_cast<sockaddr *>(&sa), sizeof sa) != 0) {
            if (fd >= 0) close(fd);
            return -1;
        }
        return fd;
    }
    void Serve(const std::string &flood, const std::string &match, int matchAfterMs) {
        pollfd query{listen_, POLLIN, 0};
        if (poll(&query, 1, 5000) <= 0) return;
        char buffer[64];
        sockaddr_in pc{};
        socklen_t length = sizeof pc;
        if (recvfrom(listen_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr *>(&pc), &length) < 0) return;
        const auto queried = std::chrono::steady_clock::now();
        bool matchSent = matchAfterMs < 0;
        while (!stop_ && sent_ < kFloodLimit) {
            sendto(flood_, flood.data(), flood.size(), 0, reinterpret_cast<sockaddr *>(&pc), sizeof pc);
            ++sent_;
            lastSentMs_ = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                               std::chrono::steady_clock::now() - queried)
                                               .count());
            if (!matchSent && std::chrono::steady_clock::now() - queried >= std::chrono::milliseconds(matchAfterMs)) {
                sendto(module_, match.data(), match.size(), 0, reinterpret_cast<sockaddr *>(&pc), sizeof pc);
                matchSent = true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(kFloodEveryMs));
        }
    }

    int listen_ = -1, flood_ = -1, module_ = -1;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<int> sent_{0};
    std::atomic<int> lastSentMs_{0};
};

class DiscoveryTest : public DiscoveryLabTest {
protected:
    void Open() {
        ASSERT_EQ(En_Open(), 0);
        tolvex::SetIoTimeout(kTimeoutMs);
        descriptors_ = tolvex_test::OpenDescriptorCount();
    }

    // The call under test, with the checks every return must pass.
    int Discover(const char *mac, std::string *address = nullptr, int *length = nullptr) {
        const int stateBefore = tolvex::LinkState;
        char text[32];
        std::memset(text, 'x', sizeof text);
        int size = sizeof text;
        const int result = En_Get_IPAddress(mac, text, &size);
        EXPECT_EQ(tolvex::LinkState, stateBefore);
        EXPECT_EQ(tolvex::LinkSocket, tolvex::platform::kNoSocket);
        EXPECT_EQ(tolvex_test::OpenDescriptorCount(), descriptors_);
        if (result == 0) {
            EXPECT_EQ(static_cast<int>(std::strlen(text)), size);
        } else {
            EXPECT_EQ(text[0], '\0');
            EXPECT_EQ(size, static_cast<int>(sizeof text));  // left as it was
        }
        if (address) *address = result == 0 ? std::string(text) : std::string();
        if (length) *length = size;
        return result;
    }

    void TearDown() override {
        En_Close();
        DiscoveryLabTest::TearDown();
    }

    int descriptors_ = 0;
};

TEST_F(DiscoveryTest, FindsTheModuleOnTheOnlyNetwork) {
    ASSERT_NO_FATAL_FAILURE(BuildLab(1));
    DiscoveryResponder &net = Responder(1, {Module("10.201.1.2", kTarget)});
    Open();
    EXPECT_STREQ(tolvex::BroadcastTable[0], "10.201.1.255");
    std::string address;
    int length = 0;
    ASSERT_EQ(Discover(kTarget, &address, &length), 0);
    EXPECT_EQ(address, "10.201.1.2");
    EXPECT_EQ(length, 10);
    ASSERT_EQ(net.Received().size(), 1u);
    EXPECT_EQ(net.Received()[0], std::string("\x00\x00\x00\xF6", 4));

    ASSERT_EQ(Discover("0A:1B:2C:3D:4E:5F", &address), 0);  // the other separator
    EXPECT_EQ(address, "10.201.1.2");
}

TEST_F(DiscoveryTest, ModuleOnTheSecondNetworkAfterTheFirstTimesOut) {
    ASSERT_NO_FATAL_FAILURE(BuildLab(2));
    SimulatedModule quiet = Module("10.201.1.2", kTarget);
    quiet.silent = true;  // hears the query, never answers
    DiscoveryResponder &first = Responder(1, {quiet});
    DiscoveryResponder &second = Responder(2, {Module("10.201.2.2", kTarget)});
    Open();
    std::string address;
    ASSERT_EQ(Discover(kTarget, &address), 0);
    EXPECT_EQ(address, "10.201.2.2");
    EXPECT_EQ(first.QueryCount(), 1);
    EXPECT_EQ(second.QueryCount(), 1);
}

TEST_F(DiscoveryTest, SkipsOtherModulesUntilTheMatchingReply) {
    ASSERT_NO_FATAL_FAILURE(BuildLab(1));
    DiscoveryResponder &net = Responder(1, {
                                               Module("10.201.1.3", "0A-1B-2C-3D-4E-50"),
                                               Module("10.201.1.4", "5F-4E-3D-2C-1B-0A"),
                                               Module("10.201.1.5", kTarget),
                                               Module("10.201.1.6", kTarget),  // too late
                                           });
    Open();
    std::string address;
    int length = 0;
    ASSERT_EQ(Discover(kTarget, &address, &length), 0);
    EXPECT_EQ(address, "10.201.1.5");
    EXPECT_EQ(length, 10);
    EXPECT_EQ(net.QueryCount(), 1);
}

TEST_F(DiscoveryTest, ReplyOfAnotherLengthEndsThatNetwork) {
    ASSERT_NO_FATAL_FAILURE(BuildLab(2));
    Responder(1, {Module("10.201.1.2", kTarget, 31)});
    Responder(2, {Module("10.201.2.2", kTarget)});
    Open();
    // On the first of two networks the walk goes on.
    std::string address;
    ASSERT_EQ(Discover(kTarget, &address), 0);
    EXPECT_EQ(address, "10.201.2.2");
    // On the only (last) network it is the result.
    tolvex::BroadcastTable[1][0] = '\0';
    EXPECT_EQ(Discover(kTarget), ERR_UDP_ILLEGAL_RECV_DATA_BYTE);
}

TEST_F(DiscoveryTest, ReplyLongerThanTheBufferIsAFailedRead) {
    ASSERT_NO_FATAL_FAILURE(BuildLab(1));
    Responder(1, {Module("10.201.1.2", kTarget, 101)});
    Open();
    EXPECT_EQ(Discover(kTarget), ERR_UDP_RECV);
}

TEST_F(DiscoveryTest, NobodyWithTheMacAnswers) {
    ASSERT_NO_FATAL_FAILURE(BuildLab(2));
    SimulatedModule quiet = Module("10.201.1.2", kTarget);
    quiet.silent = true;
    DiscoveryResponder &first = Responder(1, {quiet});
    DiscoveryResponder &second = Responder(2, {Module("10.201.2.2", "0A-1B-2C-3D-4E-50")});
    Open();
    EXPECT_EQ(Discover(kTarget), ERR_NODEVICEWITHMAC);
    EXPECT_EQ(first.QueryCount(), 1);
    EXPECT_EQ(second.QueryCount(), 1);
}

TEST_F(DiscoveryTest, RefusedArgumentsSendNothing) {
    ASSERT_NO_FATAL_FAILURE(BuildLab(1));
    DiscoveryResponder &net = Responder(1, {Module("10.201.1.2", kTarget)});
    Open();
    for (const char *mac : {"0a-1b-2c-3d-4e-5f", "0A-1B-2C:3D-4E-5F", "0A1B2C3D4E5F", "0A-1B-2C-3D-4E-5F0", ""}) {
        char text[16] = "untouched";
        int size = 16;
        EXPECT_EQ(En_Get_IPAddress(mac, text, &size), ERR_ILLEGAL_INPUT_PARAMETER) << mac;
        EXPECT_STREQ(text, "untouched");
        EXPECT_EQ(size, 16);
    }
    char text[16] = "untouched";
    int size = 15;
    EXPECT_EQ(En_Get_IPAddress(kTarget, text, &size), ERR_ILLEGAL_INPUT_PARAMETER);
    EXPECT_STREQ(text, "untouched");
    size = -16;
    EXPECT_EQ(En_Get_IPAddress(kTarget, text, &size), ERR_ILLEGAL_INPUT_PARAMETER);
    EXPECT_EQ(En_Get_IPAddress(nullptr, text, &size), ERR_ILLEGAL_INPUT_PARAMETER);
    EXPECT_EQ(En_Get_IPAddress(kTarget, text, nullptr), ERR_ILLEGAL_INPUT_PARAMETER);
    size = 16;
    EXPECT_EQ(En_Get_IPAddress(kTarget, nullptr, &size), ERR_ILLEGAL_INPUT_PARAMETER);
    EXPECT_EQ(tolvex::LinkState, tolvex::kReady);

    // A size of exactly 16 is enough; and this query is the first the module sees.
    size = 16;
    ASSERT_EQ(En_Get_IPAddress(kTarget, text, &size), 0);
    EXPECT_STREQ(text, "10.201.1.2");
    EXPECT_EQ(net.QueryCount(), 1);
    EXPECT_EQ(net.Received().size(), 1u);
}

// Replies of other modules that never stop: each restarts the wait, but the
// network's whole wait ends twice IoTimeoutMs after its query; a matching
// reply inside that bound is still found.
TEST_F(DiscoveryTest, AFloodOfOtherModulesRepliesEndsAtTheNetworksBound) {
    ASSERT_NO_FATAL_FAILURE(BuildLab(1));
    std::string error;
    ASSERT_TRUE(lab_->AddNetworkAddress(1, "10.201.1.7", &error)) << error;
    struct Case {
        int matchAfterMs;  // -1: the module never answers
        int result;
        const char *address;
    };
    for (const Case &c : {Case{-1, ERR_NODEVICEWITHMAC, ""}, Case{2 * kTimeoutMs - 250, 0, "10.201.1.7"}}) {
        SCOPED_TRACE(c.matchAfterMs);
        ReplyFlood flood;
        InNetwork(1, [&] { ASSERT_TRUE(flood.Open("10.201.1.2", "10.201.1.7")); });
        flood.Start(kTarget, c.matchAfterMs);
        Open();
        std::string address;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(Discover(kTarget, &address), c.result);
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        const int floodMs = flood.LastSentMs();
        EXPECT_EQ(address, c.address);
        // The flood went on for longer than one wait: the restarts ran. (Timed
        // by the clock: a loaded machine sleeps longer than 15 ms per reply.)
        EXPECT_GT(floodMs, kTimeoutMs) << flood.Sent() << " replies";
        // 100 ms before the query, then at most twice the limit (and the
        // 10 ms pause after the last reply compared); the flood itself would
        // have lasted kFloodLimit x 15 ms = 6 s.
        EXPECT_LT(took.count(), 100 + 2 * kTimeoutMs + 300);
        if (c.result != 0) {
            EXPECT_GE(took.count(), 100 + 2 * kTimeoutMs);
        }
        En_Close();
    }
}

TEST_F(DiscoveryTest, LibraryNotOpenedSendsNothing) {
    ASSERT_NO_FATAL_FAILURE(BuildLab(1));
    DiscoveryResponder &net = Responder(1, {Module("10.201.1.2", kTarget)});
    descriptors_ = tolvex_test::OpenDescriptorCount();
    ASSERT_EQ(tolvex::LinkState, tolvex::kClosed);
    EXPECT_EQ(Discover(kTarget), ERR_ILLEGALSTATE_ONCONNECTION);

    // Open but marked busy: every network is refused before a socket is made.
    Open();
    tolvex::LinkState = tolvex::kTcpConnected;
    EXPECT_EQ(Discover(kTarget), ERR_UDP_ILLEGALSTATE_ONSEND);
    tolvex::LinkState = tolvex::kReady;

    ASSERT_EQ(Discover(kTarget), 0);
    EXPECT_EQ(net.QueryCount(), 1);
}

// The trace of a discovery: each query as it went out, each reply the
// library read (another module's, then the match on the second network),
// with the responders' record of the queries and the replies they send.
TEST_F(DiscoveryTest, TraceListsEveryQueryAndReply) {
    ASSERT_NO_FATAL_FAILURE(BuildLab(2));
    SimulatedModule other = Module("10.201.1.3", "0A-1B-2C-3D-4E-50");
    SimulatedModule target = Module("10.201.2.2", kTarget);
    DiscoveryResponder &first = Responder(1, {other});
    DiscoveryResponder &second = Responder(2, {target});
    char folder[] = "/tmp/tolvex-trace-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string path = std::string(folder) + "/discovery.trace";
    ASSERT_EQ(Tvx_SetTrace(path.c_str()), 0);
    Open();  // counts the trace file among the descriptors
    std::string address;
    ASSERT_EQ(Discover(kTarget, &address), 0);
    ASSERT_EQ(Tvx_SetTrace(""), 0);

    int unparsed = 0;
    const std::vector<trace_lines::Line> lines = trace_lines::Calls(trace_lines::ReadTrace(path, &unparsed));
    EXPECT_EQ(unparsed, 0);
    ASSERT_EQ(lines.size(), 3u);  // Tvx_SetTrace, En_Open, the discovery
    EXPECT_EQ(lines[1].name, "En_Open");
    EXPECT_EQ(lines[1].outputs.at("broadcast"), "[10.201.1.255,10.201.2.255]");
    const trace_lines::Line &line = lines[2];
    SCOPED_TRACE(line.raw);
    EXPECT_EQ(line.name, "En_Get_IPAddress");
    EXPECT_EQ(line.arguments.at("macText"), kTarget);
    EXPECT_EQ(line.result, 0);
    EXPECT_EQ(line.outputs.at("ipText"), "10.201.2.2");
    // The first network's wait runs out after the other module's reply.
    EXPECT_GE(line.micros, 1000LL * kTimeoutMs);
    ASSERT_EQ(first.Received().size(), 1u);
    ASSERT_EQ(second.Received().size(), 1u);
    struct Expected {
        const char *kind;
        std::string peer, bytes;
    };
    const Expected expected[] = {
        {">udp", "10.201.1.255:30718", first.Received()[0]},
        {"<udp", "10.201.1.3", DiscoveryResponder::ReplyFor(other)},
        {">udp", "10.201.2.255:30718", second.Received()[0]},
        {"<udp", "10.201.2.2", DiscoveryResponder::ReplyFor(target)},
    };
    ASSERT_EQ(line.steps.size(), std::size(expected));
    for (std::size_t i = 0; i < line.steps.size(); ++i) {
        EXPECT_EQ(line.steps[i].kind, expected[i].kind) << i;
        EXPECT_EQ(line.steps[i].peer, expected[i].peer) << i;
        EXPECT_EQ(line.steps[i].bytes, expected[i].bytes) << i;
    }
    std::remove(path.c_str());
    rmdir(folder);
}

}  // namespace
