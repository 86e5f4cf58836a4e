// Device addresses given as host names, and a host whose only interface is
// the loopback. Runs inside a network namespace of its own whose hosts file
// names BEEF.CAFE (run_in_namespace.sh); skipped elsewhere.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

#include "board_simulator.h"
#include "link.h"
#include "tolvex.h"

namespace {

using namespace std::chrono_literals;

class HostNames : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::getenv("TOLVEX_HOSTS_NAMESPACE") == nullptr) {
            GTEST_SKIP() << "needs the namespace made by run_in_namespace.sh (root only)";
        }
    }
};

TEST_F(HostNames, LoopbackOnlyHostCannotOpen) {
    EXPECT_EQ(En_Open(), ERR_NONETWORKINTERFACEONINFO);
    EXPECT_EQ(tolvex::LinkState, tolvex::kClosed);
    EXPECT_EQ(tolvex::BroadcastTable[0][0], '\0');
    EXPECT_EQ(En_SendStr("127.0.0.1", "x", 1), ERR_ILLEGALSTATE_ONCONNECTION);
    char reply[8];
    int size = sizeof reply;
    EXPECT_EQ(En_SendRecvStr("127.0.0.1", "x", 1, reply, &size, '\n'), ERR_ILLEGALSTATE_ONCONNECTION);
    En_Close();
}

TEST_F(HostNames, NameFromTheHostsFileReachesTheBoard) {
    EXPECT_EQ(tolvex::CheckDeviceAddress("BEEF.CAFE"), 0);
    EXPECT_EQ(tolvex::CheckDeviceAddress("DEAD.CAFE"), -1);  // not in the hosts file
    EXPECT_EQ(En_SendStr("DEAD.CAFE", "x", 1), ERR_ILLEGAL_INPUT_PARAMETER);

    tolvexsim::BoardSimulator sim;
    ASSERT_TRUE(sim.Start());
    En_Open();
    tolvex::LinkState = tolvex::kReady;  // the namespace has no adapter to list
    En_Set_PortNo(sim.port());
    char reply[64];
    int size = sizeof reply;
    EXPECT_EQ(En_SendRecvStr("BEEF.CAFE", "*IDN?\n", 6, reply, &size, '\n'), 0);
    EXPECT_GT(size, 1);
    EXPECT_EQ(reply[size - 1], '\n');
    ASSERT_TRUE(sim.WaitForClosedConnections(1, 3s));
    EXPECT_EQ(sim.Received().at(0), "*IDN?\n");
    En_Close();
    sim.Stop();
}

}  // namespace
