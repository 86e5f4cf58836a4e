// DA converter exports: value-to-code mapping on the wire, read-back of the
// codes as they come, zeros after a failed read, and the partial multi-channel
// set that keeps the channels beyond `count`.
#include "board_fixture.h"
#include "da_converter.h"

using boardtest::BoardTest;
using boardtest::kBoard;
using tolvexsim::BoardDevices;
using tolvexsim::FaultKind;

namespace {

TEST(DaCode, NegativeValuesTakeTheTwelveBitTwosComplement) {
    struct Case {
        int16_t value;
        unsigned code;
    };
    const Case cases[] = {{0, 0}, {4095, 0xFFF}, {-1, 0xFFF}, {-2048, 0x800}, {2048, 0x800}, {-2047, 0x801}};
    for (const Case &c : cases) EXPECT_EQ(tolvex::DaValueToCode(c.value), c.code) << c.value;
}

TEST_F(BoardTest, CodesReadBackAsTheyArrive) {
    ASSERT_EQ(Kv_Delo_DA_Set(kBoard, 1, -1), 0);
    ASSERT_EQ(Kv_Delo_DA_Set(kBoard, 3, 1234), 0);
    unsigned short value = 0;
    ASSERT_EQ(Kv_Delo_DA_Get(kBoard, 1, &value), 0);
    EXPECT_EQ(value, 4095);  // not -1
    unsigned short values[4];
    ASSERT_EQ(Kv_Delo_DA_Get_MultiChannel(kBoard, 4, values), 0);
    EXPECT_EQ(std::vector<unsigned short>(values, values + 4), (std::vector<unsigned short>{4095, 0, 1234, 0}));
    // A code the library did not map: whatever the board reports.
    sim.SetCannedReply("d", "dOK:ABCD0001F00D8000\r");
    ASSERT_EQ(Kv_Delo_DA_Get_MultiChannel(kBoard, 4, values), 0);
    EXPECT_EQ(std::vector<unsigned short>(values, values + 4),
              (std::vector<unsigned short>{0xABCD, 1, 0xF00D, 0x8000}));
}

TEST_F(BoardTest, FourChannelSetIsOneExchange) {
    const short values[4] = {0, 4095, -1, -2048};
    ASSERT_EQ(Kv_Delo_DA_Set_MultiChannel(kBoard, 4, values), 0);
    EXPECT_EQ(Wire(), (std::vector<std::string>{"d00000FFF0FFF0800\r"}));
    for (int k = 1; k <= 4; ++k) {
        EXPECT_EQ(Board([k](BoardDevices &d) { return d.DaCode(k); }),
                  (std::vector<uint16_t>{0, 0xFFF, 0xFFF, 0x800}[k - 1]));
    }
}

TEST_F(BoardTest, PartialSetKeepsTheChannelsBeyondCount) {
    Board([](BoardDevices &d) {
        for (int k = 1; k <= 4; ++k) d.SetDaCode(k, static_cast<uint16_t>(0x111 * k));
    });
    // Exactly `count` values: nothing beyond them is read.
    const short two[2] = {-2, 7};
    ASSERT_EQ(Kv_Delo_DA_Set_MultiChannel(kBoard, 2, two), 0);
    EXPECT_EQ(Wire(), (std::vector<std::string>{"d\r", "d0FFE000703330444\r"}));
    const short one[1] = {4095};
    ASSERT_EQ(Kv_Delo_DA_Set_MultiChannel(kBoard, 1, one), 0);
    EXPECT_EQ(Wire().back(), "d0FFF000703330444\r");
    ExpectClean();
}

TEST_F(BoardTest, PartialSetSendsNothingWhenTheReadFails) {
    const short three[3] = {1, 2, 3};
    SetFault(FaultKind::StallAfter, 3);
    EXPECT_EQ(Kv_Delo_DA_Set_MultiChannel(kBoard, 3, three), ERR_TIMEOUT_ONREAD);
    ExpectClean();
    SetFault(FaultKind::None);
    sim.SetCannedReply("d", "N\r");
    EXPECT_EQ(Kv_Delo_DA_Set_MultiChannel(kBoard, 2, three), ERR_COMMANDREFUSED);
    EXPECT_EQ(Wire(), (std::vector<std::string>{"d\r", "d\r"}));
    EXPECT_EQ(Board([](BoardDevices &d) { return d.DaCode(1); }), 0);
}

TEST_F(BoardTest, FailedReadsWriteZerosIntoCountWords) {
    struct Case {
        const char *name;
        FaultKind fault;
        int count;
        int result;
    };
    const Case cases[] = {
        {"refused", FaultKind::RefuseN, 0, ERR_COMMANDREFUSED},
        {"stalled", FaultKind::StallAfter, 10, ERR_TIMEOUT_ONREAD},
        {"closed", FaultKind::CloseAfter, 10, ERR_UNEXPECTEDEVENT_ONREAD},
    };
    Board([](BoardDevices &d) { d.SetDaCode(1, 0x123); });
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SetFault(c.fault, c.count);
        unsigned short one = 0xBEEF;
        EXPECT_EQ(Kv_Delo_DA_Get(kBoard, 1, &one), c.result);
        EXPECT_EQ(one, 0);
        ExpectClean();
        unsigned short words[4] = {0xBEEF, 0xBEEF, 0xBEEF, 0xBEEF};
        EXPECT_EQ(Kv_Delo_DA_Get_MultiChannel(kBoard, 2, words), c.result);
        EXPECT_EQ(std::vector<unsigned short>(words, words + 4),
                  (std::vector<unsigned short>{0, 0, 0xBEEF, 0xBEEF}));
        ExpectClean();
    }
}

TEST_F(BoardTest, SetterResultsPassTheExchangeCodeOn) {
    SetFault(FaultKind::RefuseN);
    EXPECT_EQ(Kv_Delo_DA_Set(kBoard, 2, 100), ERR_COMMANDREFUSED);
    ExpectClean();
    SetFault(FaultKind::None);
    Board([](BoardDevices &d) { d.SetKind(tolvexsim::BoardKind::Ad); });
    EXPECT_EQ(Kv_Delo_DA_Set(kBoard, 2, 100), ERR_COMMANDREFUSED);  // an AD board has no "t"
    EXPECT_EQ(Wire().back(), "t010064\r");
}

}  // namespace
