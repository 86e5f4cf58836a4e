// Discovery, address assignment and the pin service over real adapters, run
// inside the network namespaces of scripts/netns-run.sh (two networks,
// 10.201.1.0/24 with a module that never answers discovery and the extra
// address 10.201.1.50 on its side, 10.201.2.0/24 with module
// 02-10-20-30-40-02). Built for Linux and for Windows (run under Wine in the
// namespace, its wineserver started there); ctest runs it there.
//
// Before anything is sent the adapter list must be exactly the namespace's:
// run anywhere else, every test stops at that check. The interface-limit test
// runs in a namespace of interface_limit.sh.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "discovery.h"
#include "link.h"
#include "tolvex.h"

namespace {

std::string ReadLog(const char *name) {
    const char *folder = std::getenv("TOLVEX_NETNS_LOGS");
    std::string path = std::string(folder != nullptr ? folder : "") + "/" + name;
#ifdef _WIN32
    for (char &c : path) {
        if (c == '/') c = '\\';
    }
    path = "Z:" + path;  // Wine shows the Linux root as Z:
#endif
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class Namespace : public ::testing::Test {
protected:
    void SetUp() override {
        En_Close();
        ASSERT_EQ(En_Open(), 0);
        // Only the namespace's two adapters (the loopback is skipped).
        ASSERT_STREQ(tolvex::BroadcastTable[0], "10.201.1.255") << "not inside the test namespace";
        ASSERT_STREQ(tolvex::BroadcastTable[1], "10.201.2.255") << "not inside the test namespace";
        ASSERT_EQ(tolvex::BroadcastTable[2][0], '\0') << "not inside the test namespace";
        tolvex::SetIoTimeout(300);
    }
    void TearDown() override {
        EXPECT_EQ(tolvex::LinkState, tolvex::kReady);
        En_Close();
    }
};

TEST_F(Namespace, DiscoveryFindsTheModuleOnTheSecondNetwork) {
    for (const char *mac : {"02-10-20-30-40-02", "02:10:20:30:40:02"}) {
        char ip[16];
        int length = sizeof ip;
        ASSERT_EQ(En_Get_IPAddress(mac, ip, &length), 0) << mac;
        EXPECT_STREQ(ip, "10.201.2.2");
        EXPECT_EQ(length, 10);
    }
}

TEST_F(Namespace, DiscoveryOfAnUnknownMacEndsWithNoDevice) {
    char ip[16] = "x";
    int length = sizeof ip;
    EXPECT_EQ(En_Get_IPAddress("02-10-20-30-40-99", ip, &length), ERR_NODEVICEWITHMAC);
    EXPECT_STREQ(ip, "");
    EXPECT_EQ(length, 16);
}

TEST_F(Namespace, AddressAssignmentCarriesTheNewAddress) {
    // 10.201.1.50 exists on the module side, so the exchange reaches the
    // module whether or not the system's tool made its neighbour entry.
    EXPECT_EQ(En_Set_IPAddress("02-10-20-30-40-01", "10.201.1.50", 8), 0);
    std::string log;
    for (int i = 0; i < 100 && log.find("setup complete") == std::string::npos; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        log = ReadLog("net1.log");
    }
    EXPECT_NE(log.find("record 1 carries address 10.201.1.50, bit count 8"), std::string::npos) << log;
    EXPECT_NE(log.find("setup complete"), std::string::npos) << log;
    EXPECT_EQ(En_Set_IPAddress("02-10-20-30-40-01", "10.201.2.50", 8), ERR_INPUTED_IP_MAY_UNREACHABLE);
}

TEST_F(Namespace, PinServiceOverTheAdapter) {
    int value = -1, status = -1;
    ASSERT_EQ(Kv_Input("10.201.2.2", &value, &status), 0);
    EXPECT_EQ(value, 85);
    EXPECT_EQ(status, 7);
    EXPECT_EQ(Kv_Output("10.201.2.2", 5), 0);
}

// The scan behind "tolvex scan": one query per network on one socket, the
// module that answers listed once with its network's broadcast address.
TEST_F(Namespace, ScanListsTheAnsweringModuleWithItsNetwork) {
    tolvex::ScannedModule modules[4];
    tolvex::ScanTally tally;
    ASSERT_EQ(tolvex::ScanModules(500, modules, 4, &tally), 0);
    EXPECT_EQ(tally.queried, 2);
    ASSERT_EQ(tally.found, 1);
    const unsigned char mac[6] = {0x02, 0x10, 0x20, 0x30, 0x40, 0x02};
    EXPECT_EQ(std::memcmp(modules[0].mac, mac, 6), 0);
    EXPECT_STREQ(modules[0].address, "10.201.2.2");
    EXPECT_STREQ(modules[0].broadcast, "10.201.2.255");
}

// The interface list holds at most 20 entries. Run by interface_limit.sh in a
// namespace of its own whose loopback and one adapter carry
// TOLVEX_NS_INTERFACES addresses in all (20, then 21). Nothing is sent.
TEST(InterfaceLimit, OpenTakesTwentyInterfacesAndRefusesMore) {
    const char *count = std::getenv("TOLVEX_NS_INTERFACES");
    if (count == nullptr) GTEST_SKIP() << "only in the namespace of interface_limit.sh";
    const int interfaces = std::atoi(count);
    En_Close();
    if (interfaces <= 20) {
        ASSERT_EQ(En_Open(), 0);
        EXPECT_EQ(tolvex::LinkState, tolvex::kReady);
        for (int i = 0; i < interfaces - 1; ++i) EXPECT_STREQ(tolvex::BroadcastTable[i], "10.202.0.255") << i;
        for (int i = interfaces - 1; i < tolvex::kBroadcastEntries; ++i) EXPECT_EQ(tolvex::BroadcastTable[i][0], '\0');
    } else {
        EXPECT_EQ(En_Open(), ERR_WSAIOCTLONINFO);
        EXPECT_EQ(tolvex::LinkState, tolvex::kClosed);
        EXPECT_EQ(tolvex::BroadcastTable[0][0], '\0');
    }
    En_Close();
}

}  // namespace
