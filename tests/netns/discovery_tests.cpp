// Discovery by MAC end to end: the library in the PC namespace, simulated
// modules answering on the lab's networks.
#include <cstring>
#include <string>

#include "discovery.h"
#include "link.h"
#include "module_discovery.h"
#include "netns_fixture.h"
#include "test_support.h"
#include "tolvex.h"

namespace {

using tolvexsim::DiscoveryResponder;
using tolvexsim::SimulatedModule;

constexpr const char *kTarget = "0A-1B-2C-3D-4E-5F";
constexpr int kTimeoutMs = 300;

SimulatedModule Module(const std::string &address, const char *mac, int replyLength = 30) {
    SimulatedModule m;
    m.address = address;
    EXPECT_TRUE(tolvexsim::ParseMac(mac, &m.mac));
    m.replyLength = replyLength;
    return m;
}

class DiscoveryTest : public NetnsTest {
protected:
    // A responder on network k with the given modules (their addresses are
    // added to that network first, except the network's own .2).
    DiscoveryResponder &Responder(int network, std::vector<SimulatedModule> modules) {
        auto responder = std::make_unique<DiscoveryResponder>(DiscoveryResponder::Options{});
        for (const SimulatedModule &m : modules) {
            if (m.address != "10.201." + std::to_string(network) + ".2") {
                std::string error;
                EXPECT_TRUE(lab_->AddNetworkAddress(network, m.address, &error)) << error;
            }
            responder->AddModule(m);
        }
        InNetwork(network, [&] {
            std::string error;
            EXPECT_TRUE(responder->Start(&error)) << error;
        });
        responders_.push_back(std::move(responder));
        return *responders_.back();
    }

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
        responders_.clear();
        NetnsTest::TearDown();
    }

    std::vector<std::unique_ptr<DiscoveryResponder>> responders_;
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

}  // namespace
