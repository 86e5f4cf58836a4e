// Address assignment end to end: the library in the PC namespace, the module's
// setup service (and a listener on port 1) on the lab's network.
#include <dirent.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "link.h"
#include "module_setup.h"
#include "netns_fixture.h"
#include "tcp_server.h"
#include "test_support.h"
#include "tolvex.h"

namespace {

using tolvexsim::SetupService;
using tolvexsim::TcpServer;

constexpr const char *kNewAddress = "10.201.1.50";
constexpr int kTimeoutMs = 300;

// Children of this process, zombies included.
int ChildProcessCount() {
    int count = 0;
    DIR *proc = opendir("/proc");
    if (!proc) return -1;
    const long self = getpid();
    while (dirent *entry = readdir(proc)) {
        if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
        const std::string path = std::string("/proc/") + entry->d_name + "/stat";
        FILE *f = std::fopen(path.c_str(), "r");
        if (!f) continue;
        char line[512] = {};
        const bool read = std::fgets(line, sizeof line, f) != nullptr;
        std::fclose(f);
        if (!read) continue;
        const char *afterName = std::strrchr(line, ')');
        char state = 0;
        long parent = 0;
        if (afterName && std::sscanf(afterName + 1, " %c %ld", &state, &parent) == 2 && parent == self) ++count;
    }
    closedir(proc);
    return count;
}

std::string Zeros(int bytes) { return std::string(2 * bytes, '0'); }

class AddressAssignmentTest : public NetnsTest {
protected:
    // One network; the module's namespace also holds the new address, where
    // the setup service listens on 9999 and a plain listener on port 1.
    void StartModule(SetupService::Options options = {}) {
        ASSERT_NO_FATAL_FAILURE(BuildLab(1));
        std::string error;
        ASSERT_TRUE(lab_->AddNetworkAddress(1, kNewAddress, &error)) << error;
        options.endpoint = {kNewAddress, 9999};
        setup_ = std::make_unique<SetupService>(options);
        TcpServer::Options probeOptions;
        probeOptions.endpoint = {kNewAddress, 1};
        probe_ = std::make_unique<TcpServer>(probeOptions, [](tolvexsim::Connection &) {});
        InNetwork(1, [&] {
            std::string why;
            EXPECT_TRUE(setup_->Start(&why)) << why;
            EXPECT_TRUE(probe_->Start(&why)) << why;
        });
        ASSERT_EQ(En_Open(), 0);
        tolvex::SetIoTimeout(kTimeoutMs);
        descriptors_ = tolvex_test::OpenDescriptorCount();
    }

    // Every return: Ready again, nothing left open, no child process left.
    void ExpectCleanReturn() {
        // The module's ends of the connections are in this process too.
        for (TcpServer *server : {&setup_->server(), probe_.get()}) {
            EXPECT_TRUE(server->WaitForClosedConnections(server->ConnectionCount(), std::chrono::seconds(3)));
        }
        EXPECT_EQ(tolvex::LinkState, tolvex::kReady);
        EXPECT_EQ(tolvex::LinkSocket, tolvex::platform::kNoSocket);
        EXPECT_EQ(tolvex_test::OpenDescriptorCount(), descriptors_);
        EXPECT_EQ(ChildProcessCount(), 0);
    }

    // The neighbour entry appears once the tool (not awaited) has run.
    std::string AwaitNeighbour(const std::string &address) { return lab_->AwaitPermanentPcNeighbour(address); }

    void TearDown() override {
        En_Close();
        setup_.reset();
        probe_.reset();
        NetnsTest::TearDown();
    }

    std::unique_ptr<SetupService> setup_;
    std::unique_ptr<TcpServer> probe_;
    int descriptors_ = 0;
};

TEST_F(AddressAssignmentTest, CompleteExchangeCarriesTheRecordLines) {
    ASSERT_NO_FATAL_FAILURE(StartModule());
    const std::string mac = tolvex_netns::ModuleMac(1, '-');
    ASSERT_EQ(En_Set_IPAddress(mac.c_str(), kNewAddress, 8), 0);
    ExpectCleanReturn();

    ASSERT_TRUE(setup_->WaitForReports(1, std::chrono::seconds(3)));
    const tolvexsim::SetupReport report = setup_->Reports()[0];
    for (const std::string &e : report.errors) ADD_FAILURE() << e;
    EXPECT_TRUE(report.complete());
    EXPECT_EQ(report.address, kNewAddress);
    EXPECT_EQ(report.bitCount, 8);
    // 10.201.1.50 is 0A C9 01 32; bit count 8.
    const std::string lines[5] = {
        ":200000100AC901320000080000000000000000004C010000B136000000000000C0000000FF\\",
        ":20002010" + Zeros(32) + "FF\\",
        ":20004010" + Zeros(32) + "FF\\",
        ":18006010" + Zeros(24) + "FF\\",
        ":00000001FF\\",
    };
    EXPECT_EQ(lines[0].size(), 76u);
    EXPECT_EQ(lines[3].size(), 60u);
    std::string wire = "MS0\r";
    for (const std::string &line : lines) wire += line;
    wire += "RS\r";
    EXPECT_EQ(setup_->server().Received()[0], wire);
    EXPECT_EQ(probe_->ConnectionCount(), 1);  // the port-1 attempt came first

    // The permanent neighbour entry for the new address and the module's MAC.
    const std::string neighbour = AwaitNeighbour(kNewAddress);
    EXPECT_NE(neighbour.find("lladdr " + tolvex_netns::ModuleMac(1, ':')), std::string::npos) << neighbour;
    EXPECT_NE(neighbour.find("dev pc1"), std::string::npos) << neighbour;
    EXPECT_NE(neighbour.find("PERMANENT"), std::string::npos) << neighbour;
}

TEST_F(AddressAssignmentTest, TwinExportTakesColonsAndTheLargestBitCount) {
    ASSERT_NO_FATAL_FAILURE(StartModule());
    const std::string mac = tolvex_netns::ModuleMac(1, ':');
    ASSERT_EQ(Kv_Set_IPAddress(mac.c_str(), kNewAddress, 32), 0);
    ExpectCleanReturn();
    ASSERT_TRUE(setup_->WaitForReports(1, std::chrono::seconds(3)));
    EXPECT_TRUE(setup_->Reports()[0].complete());
    EXPECT_EQ(setup_->Reports()[0].bitCount, 32);
    // The classic conversion's three-part form of 10.201.1.50.
    ASSERT_EQ(En_Set_IPAddress(mac.c_str(), "10.201.306", 0), 0);
    ExpectCleanReturn();
    ASSERT_TRUE(setup_->WaitForReports(2, std::chrono::seconds(3)));
    EXPECT_TRUE(setup_->Reports()[1].complete());
    EXPECT_EQ(setup_->Reports()[1].address, kNewAddress);
    EXPECT_EQ(setup_->Reports()[1].bitCount, 0);
}

TEST_F(AddressAssignmentTest, RefusedArgumentsRunAndSendNothing) {
    ASSERT_NO_FATAL_FAILURE(StartModule());
    const std::string mac = tolvex_netns::ModuleMac(1, '-');
    const struct {
        const char *mac, *address;
        int bitCount, result;
    } cases[] = {
        {mac.c_str(), "10.201.1.51", -1, ERR_ILLEGAL_INPUT_PARAMETER},
        {mac.c_str(), "10.201.1.51", 33, ERR_ILLEGAL_INPUT_PARAMETER},
        {mac.c_str(), "255.255.255.255", 8, ERR_ILLEGAL_INPUT_PARAMETER},
        {mac.c_str(), nullptr, 8, ERR_ILLEGAL_INPUT_PARAMETER},
        {mac.c_str(), "10.201.1.51 ", 8, ERR_ILLEGAL_INPUT_PARAMETER},
        {"02-10-20-30-40-0g", "10.201.1.51", 8, ERR_ILLEGAL_INPUT_PARAMETER},
        {nullptr, "10.201.1.51", 8, ERR_ILLEGAL_INPUT_PARAMETER},
        // Outside the first network: 10.201.3.x has a bit that 10.201.1.255 lacks.
        {mac.c_str(), "10.201.3.51", 8, ERR_INPUTED_IP_MAY_UNREACHABLE},
        {mac.c_str(), "10.202.1.51", 8, ERR_INPUTED_IP_MAY_UNREACHABLE},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(En_Set_IPAddress(c.mac, c.address, c.bitCount), c.result)
            << (c.address ? c.address : "null") << " " << c.bitCount;
        ExpectCleanReturn();
    }
    EXPECT_EQ(probe_->ConnectionCount(), 0);
    EXPECT_EQ(setup_->server().ConnectionCount(), 0);
    for (const char *address : {"10.201.1.51", "10.201.3.51", "10.202.1.51"}) {
        EXPECT_EQ(lab_->PcNeighbour(address), "") << address;
    }
}

TEST_F(AddressAssignmentTest, OnlyTheFirstNetworkCounts) {
    ASSERT_NO_FATAL_FAILURE(BuildLab(2));
    SetupService::Options options;
    options.endpoint = {"10.201.2.2", 9999};
    SetupService second(options);
    InNetwork(2, [&] { ASSERT_TRUE(second.Start()); });
    ASSERT_EQ(En_Open(), 0);
    EXPECT_STREQ(tolvex::BroadcastTable[1], "10.201.2.255");
    EXPECT_EQ(En_Set_IPAddress(tolvex_netns::ModuleMac(2, '-').c_str(), "10.201.2.2", 8),
              ERR_INPUTED_IP_MAY_UNREACHABLE);
    EXPECT_EQ(second.server().ConnectionCount(), 0);
    EXPECT_EQ(ChildProcessCount(), 0);
    EXPECT_EQ(lab_->PcNeighbour("10.201.2.2"), "");
}

TEST_F(AddressAssignmentTest, AddressNobodyAnswersTimesOutTwice) {
    ASSERT_NO_FATAL_FAILURE(StartModule());
    // The entry sends 10.201.1.60 to the module side's MAC, which does not own
    // that address: neither the probe nor the setup connection is answered.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(En_Set_IPAddress(tolvex_netns::ModuleMac(1, '-').c_str(), "10.201.1.60", 8), ERR_TIMEOUT_ONCONNECTION);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_GE(elapsed, std::chrono::milliseconds(2 * kTimeoutMs - 20));  // the probe's wait, then the setup's
    ExpectCleanReturn();
    EXPECT_NE(lab_->PcNeighbour("10.201.1.60").find("PERMANENT"), std::string::npos);
}

TEST_F(AddressAssignmentTest, ModuleThatSendsNothing) {
    SetupService::Options options;
    options.silent = true;
    ASSERT_NO_FATAL_FAILURE(StartModule(options));
    EXPECT_EQ(En_Set_IPAddress(tolvex_netns::ModuleMac(1, '-').c_str(), kNewAddress, 8), ERR_TIMEOUT_ONREAD);
    ExpectCleanReturn();
    ASSERT_TRUE(setup_->WaitForReports(1, std::chrono::seconds(3)));
    EXPECT_EQ(setup_->server().Received()[0], "");
}

TEST_F(AddressAssignmentTest, ConnectionBreaksDuringTheRecords) {
    SetupService::Options options;
    options.closeAfterRecords = 2;
    ASSERT_NO_FATAL_FAILURE(StartModule(options));
    EXPECT_EQ(En_Set_IPAddress(tolvex_netns::ModuleMac(1, '-').c_str(), kNewAddress, 8),
              ERR_ILLEGALSTATE_ONRELSEASE);
    ExpectCleanReturn();
    ASSERT_TRUE(setup_->WaitForReports(1, std::chrono::seconds(3)));
    const tolvexsim::SetupReport report = setup_->Reports()[0];
    EXPECT_EQ(report.recordLines.size(), 2u);
    EXPECT_FALSE(report.gotRS);
    EXPECT_EQ(report.address, kNewAddress);
}

TEST_F(AddressAssignmentTest, LibraryNotOpenedLooksAtNothing) {
    ASSERT_NO_FATAL_FAILURE(StartModule());
    En_Close();
    EXPECT_EQ(En_Set_IPAddress(nullptr, nullptr, 99), ERR_ILLEGALSTATE_ONCONNECTION);
    EXPECT_EQ(Kv_Set_IPAddress(tolvex_netns::ModuleMac(1, '-').c_str(), kNewAddress, 8),
              ERR_ILLEGALSTATE_ONCONNECTION);
    EXPECT_EQ(tolvex::LinkState, tolvex::kClosed);
    EXPECT_EQ(probe_->ConnectionCount(), 0);
    EXPECT_EQ(setup_->server().ConnectionCount(), 0);
    EXPECT_EQ(lab_->PcNeighbour(kNewAddress), "");
}

}  // namespace
