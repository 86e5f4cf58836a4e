// Tvx_SetIoTimeout: the limit of every wait from the call until the next
// En_Open, shown on a board that never answers and on one that answers late.
#include <chrono>
#include <climits>

#include "board_fixture.h"
#include "tolvex_ext.h"

using boardtest::BoardTest;
using boardtest::kBoard;
using tolvexsim::Fault;
using tolvexsim::FaultKind;

namespace {

long long Query(int *result) {
    char reply[64];
    int size = sizeof reply;
    const auto start = std::chrono::steady_clock::now();
    *result = En_SendRecvStr(kBoard, "*IDN?\n", 6, reply, &size, '\n');
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

TEST_F(BoardTest, TheLimitEndsEveryWaitUntilTheNextOpen) {
    ASSERT_EQ(Tvx_SetIoTimeout(300), 0);
    EXPECT_EQ(Tvx_GetIoTimeout(), 300);

    // A board that never answers: the read gives up after about 0.3 s.
    SetFault(FaultKind::Silent);
    int result = 0;
    long long took = Query(&result);
    EXPECT_EQ(result, ERR_TIMEOUT_ONREAD);
    EXPECT_GE(took, 290);
    EXPECT_LT(took, 1500);
    ExpectClean();

    // The pair: a reply 100 ms late is inside the limit of 300 ms, and
    // outside one of 50 ms.
    Fault late;
    late.kind = FaultKind::Delay;
    late.delay = std::chrono::milliseconds(100);
    ASSERT_TRUE(sim.SetFault(late));
    took = Query(&result);
    EXPECT_EQ(result, 0);
    ASSERT_EQ(Tvx_SetIoTimeout(50), 0);
    took = Query(&result);
    EXPECT_EQ(result, ERR_TIMEOUT_ONREAD);
    EXPECT_LT(took, 100);
    ExpectClean();

    // Opening sets the legacy 5000 ms again.
    En_Open();
    tolvex::LinkState = tolvex::kReady;
    EXPECT_EQ(Tvx_GetIoTimeout(), 5000);
}

TEST_F(BoardTest, LimitsOutOfRangeAreRefusedAndChangeNothing) {
    ASSERT_EQ(Tvx_SetIoTimeout(777), 0);
    for (int bad : {0, -1, 3600001, INT_MIN, INT_MAX}) {
        EXPECT_EQ(Tvx_SetIoTimeout(bad), ERR_ILLEGAL_INPUT_PARAMETER) << bad;
        EXPECT_EQ(Tvx_GetIoTimeout(), 777) << bad;
    }
    EXPECT_EQ(Tvx_SetIoTimeout(1), 0);
    EXPECT_EQ(Tvx_GetIoTimeout(), 1);
    EXPECT_EQ(Tvx_SetIoTimeout(3600000), 0);
    EXPECT_EQ(Tvx_GetIoTimeout(), 3600000);
    EXPECT_EQ(sim.ConnectionCount(), 0);
}

}  // namespace
