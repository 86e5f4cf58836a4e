// A command longer than the socket accepts in one non-blocking send.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "board_simulator.h"
#include "link.h"
#include "tolvex.h"

namespace {

// A non-blocking send may take only part of a long command (on Linux
// loopback an 8 MB send stops at about 4 MB). Every byte must go out,
// waiting for room within IoTimeoutMs each time, or the call fails with
// ERR_SENDERR: a command cut short on the wire is never success.
TEST(LargeSend, CommandIsSentWholeOrTheCallFails) {
    tolvexsim::BoardSimulator board;
    ASSERT_TRUE(board.Start());
    En_Open();
    tolvex::LinkState = tolvex::kReady;  // whatever adapters this host has
    tolvex::SetIoTimeout(10000);         // room for a slow board (valgrind) to take 5 MB and answer
    ASSERT_EQ(En_Set_PortNo(board.port()), 0);

    std::string command(5 * 1024 * 1024, 'A');
    command.front() = ':';  // a text command: refused with "N" and a line end
    command.back() = '\n';
    const int sendOnly = En_SendStr("127.0.0.1", command.data(), static_cast<int>(command.size()));
    char reply[64];
    int size = sizeof reply;
    const int exchange = En_SendRecvStr("127.0.0.1", command.data(), static_cast<int>(command.size()), reply,
                                        &size, '\n');
    ASSERT_TRUE(board.WaitForClosedConnections(2, std::chrono::seconds(20)));
    const auto received = board.Received();
    ASSERT_EQ(received.size(), 2u);
    for (int i = 0; i < 2; ++i) {
        const int rc = i == 0 ? sendOnly : exchange;
        SCOPED_TRACE(i == 0 ? "En_SendStr" : "En_SendRecvStr");
        if (rc != ERR_SENDERR) {
            EXPECT_EQ(rc, 0);
            EXPECT_EQ(received[static_cast<std::size_t>(i)].size(), command.size())
                << "success reported for a command cut short on the wire";
        }
    }
    EXPECT_EQ(tolvex::LinkState, tolvex::kReady);
    En_Close();
    board.Stop();
}

}  // namespace
