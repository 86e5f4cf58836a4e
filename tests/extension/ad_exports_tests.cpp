// Tvx_AdStatus and Tvx_AdReadAll against the simulated AD board: the status
// fields, the codes with the status they were read under, what a failing
// conversion leaves, and the limit of the wait afterwards.
#include "board_fixture.h"
#include "tolvex_ext.h"

using boardtest::BoardTest;
using boardtest::kBoard;
using tolvexsim::BoardDevices;
using tolvexsim::Fault;
using tolvexsim::FaultKind;

namespace {

TEST_F(BoardTest, AdStatusGivesTheFourFields) {
    Board([](BoardDevices &d) {
        d.SetAdOffsetBinary(1);
        d.SetAdScanSpeed(7);
        d.SetAdTimingFactor(3);
        d.SetAdSamples(16);
    });
    int status[4] = {-1, -1, -1, -1};
    ASSERT_EQ(Tvx_AdStatus(kBoard, status), 0);
    EXPECT_EQ(status[0], 1);
    EXPECT_EQ(status[1], 7);
    EXPECT_EQ(status[2], 3);
    EXPECT_EQ(status[3], 16);
    EXPECT_EQ(Wire(), (std::vector<std::string>{"r\r"}));
}

TEST_F(BoardTest, AdReadAllGivesCodesWithTheirStatus) {
    Board([](BoardDevices &d) {
        d.SetAdSamples(4);
        d.SetAdReading(1, -1234);
        d.SetAdReading(8, 32767);
    });
    int codes[8], status[4];
    ASSERT_EQ(Tvx_AdReadAll(kBoard, codes, status), 0);
    EXPECT_EQ(codes[0], -1234);
    EXPECT_EQ(codes[1], 0);
    EXPECT_EQ(codes[7], 32767);
    EXPECT_EQ(status[0], 0);
    EXPECT_EQ(status[3], 4);

    Board([](BoardDevices &d) { d.SetAdOffsetBinary(1); });
    ASSERT_EQ(Tvx_AdReadAll(kBoard, codes, status), 0);
    EXPECT_EQ(codes[0], 32768 - 1234);
    EXPECT_EQ(status[0], 1);
    EXPECT_EQ(Wire(), (std::vector<std::string>{"r\r", "c\r", "r\r", "c\r"}));
}

TEST_F(BoardTest, AFailedConversionLeavesTheStatusAndNoCodes) {
    Board([](BoardDevices &d) { d.SetAdSamples(9); });
    Fault closing;
    closing.kind = FaultKind::CloseAfter;
    closing.count = 5;
    sim.SetConnectionFault(2, closing);  // the conversion's connection
    ASSERT_EQ(Tvx_SetIoTimeout(300), 0);
    int codes[8] = {-7, -7, -7, -7, -7, -7, -7, -7};
    int status[4] = {-1, -1, -1, -1};
    EXPECT_EQ(Tvx_AdReadAll(kBoard, codes, status), ERR_UNEXPECTEDEVENT_ONREAD);
    EXPECT_EQ(status[3], 9);
    for (int code : codes) EXPECT_EQ(code, -7);
    // As after every AD reading: the limit is the legacy 5000 ms again.
    EXPECT_EQ(Tvx_GetIoTimeout(), 5000);

    // A refused status: nothing written, no conversion sent.
    SetFault(FaultKind::RefuseN);
    status[3] = -1;
    EXPECT_EQ(Tvx_AdReadAll(kBoard, codes, status), ERR_COMMANDREFUSED);
    EXPECT_EQ(Tvx_AdStatus(kBoard, status), ERR_COMMANDREFUSED);
    EXPECT_EQ(status[3], -1);
    EXPECT_EQ(Wire(), (std::vector<std::string>{"r\r", "c\r", "r\r", "r\r"}));
}

TEST_F(BoardTest, AdExportsRefuseBadArgumentsBeforeAnyConnection) {
    int codes[8], status[4];
    EXPECT_EQ(Tvx_AdStatus(kBoard, nullptr), ERR_ILLEGAL_INPUT_PARAMETER);
    EXPECT_EQ(Tvx_AdStatus("board", status), ERR_ILLEGAL_INPUT_PARAMETER);
    EXPECT_EQ(Tvx_AdReadAll(kBoard, nullptr, status), ERR_ILLEGAL_INPUT_PARAMETER);
    EXPECT_EQ(Tvx_AdReadAll(kBoard, codes, nullptr), ERR_ILLEGAL_INPUT_PARAMETER);
    EXPECT_EQ(Tvx_AdReadAll(nullptr, codes, status), ERR_ILLEGAL_INPUT_PARAMETER);
    EXPECT_EQ(sim.ConnectionCount(), 0);
}

}  // namespace
