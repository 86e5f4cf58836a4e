// A simulated board on an ephemeral loopback port, and the library opened
// and pointed at it with a short time limit.
#ifndef TOLVEX_TESTS_BOARD_FIXTURE_H
#define TOLVEX_TESTS_BOARD_FIXTURE_H

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "board_simulator.h"
#include "link.h"
#include "test_support.h"
#include "tolvex.h"

namespace boardtest {

inline constexpr const char *kBoard = "127.0.0.1";
inline constexpr int kShortTimeoutMs = 300;

class BoardTest : public ::testing::Test {
public:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(sim.Start(&error)) << error;
        En_Open();  // the adapter list does not matter here, only Ready
        tolvex::LinkState = tolvex::kReady;
        ASSERT_EQ(En_Set_PortNo(sim.port()), 0);
        tolvex::SetIoTimeout(kShortTimeoutMs);
        descriptors_ = tolvex_test::OpenDescriptorCount();
    }
    void TearDown() override {
        ExpectClean();
        En_Close();
        sim.Stop();
    }

    // After a call: Ready, and nothing of the call left open (the simulator's
    // side of each connection closed first, since it lives in this process).
    void ExpectClean() {
        EXPECT_TRUE(sim.WaitForClosedConnections(sim.ConnectionCount(), std::chrono::seconds(3)));
        EXPECT_EQ(tolvex::LinkState, tolvex::kReady);
        EXPECT_EQ(tolvex_test::OpenDescriptorCount(), descriptors_);
    }

    // Bytes received, one entry per connection, once every connection ended.
    std::vector<std::string> Wire() {
        EXPECT_TRUE(sim.WaitForClosedConnections(sim.ConnectionCount(), std::chrono::seconds(3)));
        return sim.Received();
    }

    template <class F>
    auto Board(F &&f) {
        return sim.WithBoardDevices([&f](tolvexsim::BoardDevices &devices) { return f(devices); });
    }

    void SetFault(tolvexsim::FaultKind kind, int count = 0) { ASSERT_TRUE(sim.SetFault(kind, count)); }

    tolvexsim::BoardSimulator sim;
    int descriptors_ = 0;
};

}  // namespace boardtest

#endif
