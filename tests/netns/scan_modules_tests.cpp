// ScanModules and Tvx_Scan: one query per network on one socket, every 30-byte
// reply within the wait window, each MAC once, in the caller's fixed room.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>

#include "discovery.h"
#include "discovery_fixture.h"
#include "guarded_page.h"
#include "link.h"
#include "test_support.h"
#include "tolvex_ext.h"
#include "trace_lines.h"

namespace {

using tolvexsim::DiscoveryResponder;
using tolvexsim::SimulatedModule;

std::string Mac(const tolvex::ScannedModule &m) {
    char text[24];
    std::snprintf(text, sizeof text, "%02X-%02X-%02X-%02X-%02X-%02X", m.mac[0], m.mac[1], m.mac[2], m.mac[3],
                  m.mac[4], m.mac[5]);
    return text;
}

class ScanModulesTest : public DiscoveryLabTest {
protected:
    void TearDown() override {
        En_Close();
        DiscoveryLabTest::TearDown();
    }
};

TEST_F(ScanModulesTest, EveryMacOnceOtherRepliesIgnoredRoomRespected) {
    ASSERT_NO_FATAL_FAILURE(BuildLab(2));
    Responder(1, {Module("10.201.1.10", "0A-00-00-00-00-01"), Module("10.201.1.11", "0A-00-00-00-00-02", 31),
                  Module("10.201.1.12", "0A-00-00-00-00-03")});
    Responder(2, {Module("10.201.2.10", "0A-00-00-00-00-01"), Module("10.201.2.11", "0A-00-00-00-00-04")});
    ASSERT_EQ(En_Open(), 0);
    const int descriptors = tolvex_test::OpenDescriptorCount();

    tolvex::ScannedModule modules[8];
    tolvex::ScanTally tally;
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(tolvex::ScanModules(500, modules, 8, &tally), 0);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    EXPECT_GE(took.count(), 500);
    EXPECT_LT(took.count(), 700);
    EXPECT_EQ(tolvex::LinkState, tolvex::kReady);
    EXPECT_EQ(tolvex::LinkSocket, tolvex::platform::kNoSocket);
    EXPECT_EQ(tolvex_test::OpenDescriptorCount(), descriptors);

    EXPECT_EQ(tally.queried, 2);
    EXPECT_EQ(tally.failedQueries, 0);
    EXPECT_EQ(tally.found, 3);       // 01 (once), 03, 04
    EXPECT_EQ(tally.duplicates, 1);  // 01 heard on both networks
    EXPECT_EQ(tally.ignored, 1);     // the 31-byte reply
    EXPECT_EQ(tally.overflow, 0);
    for (int i = 0; i < tally.found; ++i) {
        const std::string mac = Mac(modules[i]);
        const std::string network = std::string(modules[i].address).substr(0, 9);  // "10.201.k."
        EXPECT_EQ(std::string(modules[i].broadcast), network + "255") << mac;
        if (mac == "0A-00-00-00-00-03") {
            EXPECT_STREQ(modules[i].address, "10.201.1.12");
        } else if (mac == "0A-00-00-00-00-04") {
            EXPECT_STREQ(modules[i].address, "10.201.2.11");
        } else {
            EXPECT_EQ(mac, "0A-00-00-00-00-01");
        }
    }
    for (auto &responder : responders_) EXPECT_EQ(responder->QueryCount(), 1);

    // Room for two: the third MAC is counted, not stored.
    ASSERT_EQ(tolvex::ScanModules(300, modules, 2, &tally), 0);
    EXPECT_EQ(tally.found, 2);
    EXPECT_EQ(tally.overflow, 1);
}

TEST_F(ScanModulesTest, ClosedLibrarySendsNothing) {
    ASSERT_NO_FATAL_FAILURE(BuildLab(1));
    Responder(1, {Module("10.201.1.10", "0A-00-00-00-00-01")});
    tolvex::ScannedModule modules[2];
    tolvex::ScanTally tally;
    EXPECT_EQ(tolvex::ScanModules(100, modules, 2, &tally), ERR_ILLEGALSTATE_ONCONNECTION);
    EXPECT_EQ(tally.queried, 0);
    EXPECT_EQ(responders_[0]->QueryCount(), 0);
}

// The export: 200 modules on 4 networks, each listed once with its address
// and its network's broadcast address; a room too small is filled to its last
// byte and the rest counted; no room at all only counts.
TEST_F(ScanModulesTest, TvxScanListsEveryModuleOnceAndKeepsToTheRoom) {
    constexpr int kNetworks = 4;
    constexpr int kPerNetwork = 50;
    ASSERT_NO_FATAL_FAILURE(BuildLab(kNetworks));
    std::map<std::string, std::string> expected;  // MAC -> address
    for (int k = 1; k <= kNetworks; ++k) {
        std::vector<SimulatedModule> modules;
        for (int i = 0; i < kPerNetwork; ++i) {
            char mac[24];
            std::snprintf(mac, sizeof mac, "0B-00-00-00-%02X-%02X", k, i);
            const std::string address = "10.201." + std::to_string(k) + "." + std::to_string(10 + i);
            modules.push_back(Module(address, mac));
            expected[mac] = address;
        }
        Responder(k, modules);
    }
    ASSERT_EQ(En_Open(), 0);

    static TvxModule modules[256];
    int overflow = -1;
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(Tvx_Scan(1000, modules, 256, &overflow), kNetworks * kPerNetwork);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    EXPECT_GE(took.count(), 1000);
    EXPECT_LT(took.count(), 1500);
    EXPECT_EQ(overflow, 0);
    std::map<std::string, int> seen;
    for (int i = 0; i < kNetworks * kPerNetwork; ++i) {
        const std::string mac = Mac(modules[i]);
        ++seen[mac];
        ASSERT_EQ(expected.count(mac), 1u) << mac;
        EXPECT_EQ(std::string(modules[i].address), expected[mac]);
        EXPECT_EQ(std::string(modules[i].broadcast), expected[mac].substr(0, 9) + "255");
    }
    EXPECT_EQ(seen.size(), expected.size());
    for (auto &responder : responders_) EXPECT_EQ(responder->QueryCount(), 1);
    EXPECT_EQ(tolvex::LinkState, tolvex::kReady);

    tolvex_test::GuardedPage page;
    ASSERT_TRUE(page.ready());
    TvxModule *room = page.End<TvxModule>(60);
    EXPECT_EQ(Tvx_Scan(500, room, 60, &overflow), 60);
    EXPECT_EQ(overflow, kNetworks * kPerNetwork - 60);
    EXPECT_EQ(expected.count(Mac(room[59])), 1u);
    EXPECT_EQ(Tvx_Scan(300, nullptr, 0, &overflow), 0);
    EXPECT_EQ(overflow, kNetworks * kPerNetwork);
}

// A traced scan: its line lists each query and each reply it saw, the
// 31-byte one and the second hearing of a MAC included; a scan that hears
// more than a line holds cuts it and counts the rest.
class TracedScan : public ScanModulesTest {
protected:
    void SetUp() override {
        ScanModulesTest::SetUp();
        if (IsSkipped()) return;
        char folder[] = "/tmp/tolvex-trace-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        folder_ = folder;
        path_ = folder_ + "/scan.trace";
    }
    void TearDown() override {
        Tvx_SetTrace(nullptr);
        std::remove(path_.c_str());
        if (!folder_.empty()) rmdir(folder_.c_str());
        ScanModulesTest::TearDown();
    }
    // The one line of Tvx_Scan.
    trace_lines::Line ScanLine() {
        int unparsed = 0;
        std::vector<trace_lines::Line> lines = trace_lines::Calls(trace_lines::ReadTrace(path_, &unparsed));
        EXPECT_EQ(unparsed, 0);
        for (const trace_lines::Line &line : lines) {
            if (line.name == "Tvx_Scan") return line;
        }
        ADD_FAILURE() << "no line of Tvx_Scan";
        return {};
    }
    std::string folder_, path_;
};

TEST_F(TracedScan, EveryQueryAndEveryReply) {
    ASSERT_NO_FATAL_FAILURE(BuildLab(2));
    const std::vector<SimulatedModule> first = {Module("10.201.1.10", "0A-00-00-00-00-01"),
                                                Module("10.201.1.11", "0A-00-00-00-00-02", 31),
                                                Module("10.201.1.12", "0A-00-00-00-00-03")};
    const std::vector<SimulatedModule> second = {Module("10.201.2.10", "0A-00-00-00-00-01"),
                                                 Module("10.201.2.11", "0A-00-00-00-00-04")};
    Responder(1, first);
    Responder(2, second);
    ASSERT_EQ(En_Open(), 0);
    ASSERT_EQ(Tvx_SetTrace(path_.c_str()), 0);
    TvxModule modules[8];
    int overflow = -1;
    ASSERT_EQ(Tvx_Scan(300, modules, 8, &overflow), 3);

    const trace_lines::Line line = ScanLine();
    SCOPED_TRACE(line.raw);
    EXPECT_EQ(line.result, 3);
    EXPECT_EQ(line.arguments.at("waitMs"), "300");
    EXPECT_EQ(line.outputs.at("overflow"), "0");
    std::multiset<std::pair<std::string, std::string>> queries, replies, expected;
    for (const trace_lines::Step &step : line.steps) {
        ASSERT_TRUE(step.kind == ">udp" || step.kind == "<udp") << step.kind;
        (step.kind == ">udp" ? queries : replies).insert({step.peer, step.bytes});
    }
    const std::string query = responders_[0]->Received().at(0);
    EXPECT_EQ(queries, (std::multiset<std::pair<std::string, std::string>>{{"10.201.1.255:30718", query},
                                                                           {"10.201.2.255:30718", query}}));
    for (const std::vector<SimulatedModule> *network : {&first, &second}) {
        for (const SimulatedModule &module : *network) {
            expected.insert({module.address, DiscoveryResponder::ReplyFor(module)});
        }
    }
    EXPECT_EQ(replies, expected);
    // Both queries went out before the first reply was read.
    EXPECT_EQ(line.steps[0].kind, ">udp");
    EXPECT_EQ(line.steps[1].kind, ">udp");
}

TEST_F(TracedScan, ALineTooShortForEveryReplyCountsTheRest) {
    // Replies of 100 bytes (of another length than a module's, so the scan
    // stores none, but each one a step of its line): more than a line of
    // 48 KiB shows, fewer than a socket's receive buffer holds at once.
    constexpr int kNetworks = 2, kPerNetwork = 60, kLength = 100;
    ASSERT_NO_FATAL_FAILURE(BuildLab(kNetworks));
    for (int k = 1; k <= kNetworks; ++k) {
        std::vector<SimulatedModule> modules;
        for (int i = 0; i < kPerNetwork; ++i) {
            char mac[24];
            std::snprintf(mac, sizeof mac, "0C-00-00-00-%02X-%02X", k, i);
            modules.push_back(Module("10.201." + std::to_string(k) + "." + std::to_string(10 + i), mac, kLength));
        }
        Responder(k, modules);
    }
    ASSERT_EQ(En_Open(), 0);
    ASSERT_EQ(Tvx_SetTrace(path_.c_str()), 0);
    TvxModule found[4];
    ASSERT_EQ(Tvx_Scan(500, found, 4, nullptr), 0);

    const trace_lines::Line line = ScanLine();
    int shown = 0;
    for (const trace_lines::Step &step : line.steps) {
        if (step.kind != "<udp") continue;
        ++shown;
        EXPECT_EQ(step.bytes.size(), static_cast<std::size_t>(kLength));
    }
    const std::size_t at = line.raw.find(" | not shown: ");
    ASSERT_NE(at, std::string::npos) << "a line of " << line.raw.size() << " bytes";
    int steps = 0;
    long long bytes = 0;
    ASSERT_EQ(std::sscanf(line.raw.c_str() + at, " | not shown: %d steps, %lld bytes", &steps, &bytes), 2);
    EXPECT_EQ(shown + steps, kNetworks * kPerNetwork);
    EXPECT_EQ(bytes, static_cast<long long>(kLength) * steps);
    EXPECT_GT(shown, 50);
    EXPECT_LT(line.raw.size(), 48u * 1024);
}

}  // namespace
