// The text exchange exports against the simulated I/O board on loopback.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>

#include "board_simulator.h"
#include "link.h"
#include "test_support.h"
#include "tolvex.h"

namespace {

using namespace std::chrono_literals;
using tolvexsim::FaultKind;

constexpr const char *kBoard = "127.0.0.1";

class TextExchange : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(sim_.Start());
        En_Open();
        tolvex::LinkState = tolvex::kReady;  // whatever adapters this host has
        tolvex::SetIoTimeout(300);
        ASSERT_EQ(En_Set_PortNo(sim_.port()), 0);
    }
    // The simulator shares the process, so descriptors are counted only
    // where a test knows when the simulator has closed its ends.
    void TearDown() override {
        EXPECT_EQ(tolvex::LinkState, tolvex::kReady);
        EXPECT_EQ(tolvex::LinkSocket, tolvex::platform::kNoSocket);
        EXPECT_EQ(tolvex::LinkEvent, tolvex::platform::kNoEvent);
        En_Close();
        sim_.Stop();
    }
    // What the board received on its only connection, once that has ended.
    std::string Wire() {
        EXPECT_TRUE(sim_.WaitForClosedConnections(1, 3s));
        auto received = sim_.Received();
        EXPECT_EQ(received.size(), 1u);
        return received.empty() ? "" : received.front();
    }
    // Runs one En_SendRecvStr / En_SendRecvBytes and returns the reply bytes.
    struct Exchange {
        int result;
        int size;
        std::string reply;
    };
    Exchange Ask(const std::string &command, int size, int delimiter, bool bytes = false) {
        char buffer[256];
        std::memset(buffer, '~', sizeof buffer);
        int replyLen = size;
        int rc = bytes ? En_SendRecvBytes(kBoard, command.data(), static_cast<int>(command.size()),
                                          reinterpret_cast<unsigned char *>(buffer), &replyLen, delimiter)
                       : En_SendRecvStr(kBoard, command.data(), static_cast<int>(command.size()), buffer,
                                        &replyLen, delimiter);
        int shown = rc == 0 ? replyLen : 0;
        if (rc != 0) {
            while (shown < size && buffer[shown] != '~') ++shown;
        }
        return {rc, replyLen, std::string(buffer, shown)};
    }
    tolvexsim::BoardSimulator sim_;
};

TEST_F(TextExchange, SendStrSendsTheBytesAndDiscardsTheAnswer) {
    EXPECT_EQ(En_SendStr(kBoard, ":OUTPUT BYTE1,170\n", 18), 0);
    EXPECT_EQ(Wire(), ":OUTPUT BYTE1,170\n");
    EXPECT_EQ(sim_.OutputPort(1), 170);
}

TEST_F(TextExchange, ReplyEndsAtTheDelimiterOrTheCallersSize) {
    sim_.SetCannedReply("Q", std::string("\x01\x02\x03\x04\x05\x06\n", 7));
    Exchange all = Ask("Q\n", 100, '\n');
    EXPECT_EQ(all.result, 0);
    EXPECT_EQ(all.size, 7);
    EXPECT_EQ(all.reply, std::string("\x01\x02\x03\x04\x05\x06\n", 7));

    Exchange cut = Ask("Q\n", 4, '\n');
    EXPECT_EQ(cut.result, 0);
    EXPECT_EQ(cut.size, 4);
    EXPECT_EQ(cut.reply, "\x01\x02\x03\x04");

    Exchange lowByte = Ask("Q\n", 100, 0x10A);  // only the low 8 bits count
    EXPECT_EQ(lowByte.size, 7);
}

TEST_F(TextExchange, EveryPanelDelimiterGetsACompleteReply) {
    struct Case {
        const char *delimiter;
        int terminator;
    };
    const Case cases[] = {{"\r", '\r'}, {"\n", '\n'}, {"\r\n", '\n'}, {"\x04", 0x04}};
    sim_.SetInputPort(2, 0x5A);
    for (const Case &c : cases) {
        SCOPED_TRACE(static_cast<int>(c.terminator));
        Exchange e = Ask(std::string(":INPUT? BYTE0") + c.delimiter, 100, c.terminator);
        EXPECT_EQ(e.result, 0);
        ASSERT_GT(e.size, 0);
        EXPECT_EQ(static_cast<unsigned char>(e.reply.back()), c.terminator);
        EXPECT_NE(e.reply.find("90"), std::string::npos) << e.reply;
    }
}

TEST_F(TextExchange, ReplyThatStopsShortTimesOut) {
    sim_.SetCannedReply("Q", "abc");
    ASSERT_TRUE(sim_.SetFault(FaultKind::StallAfter, 3));
    Exchange e = Ask("Q\n", 100, '\n');
    EXPECT_EQ(e.result, ERR_TIMEOUT_ONREAD);
    EXPECT_EQ(e.size, 100);     // not written
    EXPECT_EQ(e.reply, "abc");  // what was stored so far
}

TEST_F(TextExchange, BoardClosingEndsTheReplySuccessfully) {
    sim_.SetCannedReply("Q", "abcdef\n");
    ASSERT_TRUE(sim_.SetFault(FaultKind::CloseAfter, 5));
    Exchange e = Ask("Q\n", 100, '\n');
    EXPECT_EQ(e.result, 0);
    EXPECT_EQ(e.reply, "abcde");
}

TEST_F(TextExchange, DripFeedIsCollectedWithAWaitPerByte) {
    tolvexsim::Fault drip;
    drip.kind = FaultKind::Drip;
    drip.delay = 30ms;
    ASSERT_TRUE(sim_.SetFault(drip));
    sim_.SetCannedReply("Q", "0123456789\n");
    Exchange e = Ask("Q\n", 100, '\n');
    EXPECT_EQ(e.result, 0);
    EXPECT_EQ(e.reply, "0123456789\n");
}

TEST_F(TextExchange, SilentBoardAndListeningOnly) {
    sim_.SetGreeting("READY\n");
    char reply[32];
    int size = sizeof reply;
    EXPECT_EQ(En_SendRecvStr(kBoard, nullptr, 0, reply, &size, '\n'), 0);
    EXPECT_EQ(std::string(reply, size), "READY\n");
    EXPECT_EQ(Wire(), "");

    tolvexsim::BoardSimulator silent;
    ASSERT_TRUE(silent.Start());
    ASSERT_TRUE(silent.SetFault(FaultKind::Silent));
    En_Set_PortNo(silent.port());
    size = sizeof reply;
    EXPECT_EQ(En_SendRecvStr(kBoard, nullptr, 0, reply, &size, '\n'), ERR_TIMEOUT_ONREAD);
    EXPECT_EQ(size, static_cast<int>(sizeof reply));
    silent.Stop();
}

TEST_F(TextExchange, SendWithoutReply) {
    // A null length cell, and a reply size below 1, both send and read nothing.
    EXPECT_EQ(En_SendRecvStr(kBoard, "*IDN?\n", 6, nullptr, nullptr, '\n'), 0);
    char reply[4] = {'~', '~', '~', '~'};
    int size = 0;
    EXPECT_EQ(En_SendRecvStr(kBoard, "*IDN?\n", 6, reply, &size, '\n'), 0);
    EXPECT_EQ(size, 0);
    EXPECT_EQ(reply[0], '~');
    size = -3;
    EXPECT_EQ(En_SendRecvBytes(kBoard, "*IDN?\n", 6, reinterpret_cast<unsigned char *>(reply), &size, '\n'), 0);
    EXPECT_EQ(size, 0);
    EXPECT_EQ(reply[0], '~');
    EXPECT_TRUE(sim_.WaitForClosedConnections(3, 3s));
    for (const std::string &wire : sim_.Received()) EXPECT_EQ(wire, "*IDN?\n");
}

TEST_F(TextExchange, BadArgumentsSendNothing) {
    char reply[8];
    int size = sizeof reply;
    int zero = 0;
    EXPECT_EQ(En_SendStr(kBoard, "x", 0), ERR_ILLEGAL_INPUT_PARAMETER);
    EXPECT_EQ(En_SendStr(kBoard, nullptr, 1), ERR_ILLEGAL_INPUT_PARAMETER);
    EXPECT_EQ(En_SendStr("myboard", "x", 1), ERR_ILLEGAL_INPUT_PARAMETER);
    EXPECT_EQ(En_SendStr(nullptr, "x", 1), ERR_ILLEGAL_INPUT_PARAMETER);
    EXPECT_EQ(En_SendStr("1.2.3.4.5.6.7.8.9", "x", 1), ERR_ILLEGAL_INPUT_PARAMETER);
    EXPECT_EQ(En_SendRecvStr(kBoard, "x", 0, reply, &zero, '\n'), ERR_ILLEGAL_INPUT_PARAMETER);
    EXPECT_EQ(En_SendRecvStr(kBoard, "x", 0, reply, nullptr, '\n'), ERR_ILLEGAL_INPUT_PARAMETER);
    EXPECT_EQ(En_SendRecvStr(kBoard, "x", 1, nullptr, &size, '\n'), ERR_ILLEGAL_INPUT_PARAMETER);
    EXPECT_EQ(En_SendRecvBytes(kBoard, "x", 1, nullptr, &size, '\n'), ERR_ILLEGAL_INPUT_PARAMETER);
    EXPECT_EQ(En_SendRecvStr("", "x", 1, reply, &size, '\n'), ERR_ILLEGAL_INPUT_PARAMETER);
    EXPECT_EQ(size, static_cast<int>(sizeof reply));
    EXPECT_EQ(sim_.ConnectionCount(), 0);
}

TEST_F(TextExchange, NullDataWithALengthFailsTheSend) {
    char reply[8];
    int size = sizeof reply;
    EXPECT_EQ(En_SendRecvStr(kBoard, nullptr, 3, reply, &size, '\n'), ERR_SENDERR);
}

TEST_F(TextExchange, RefusedConnection) {
    ASSERT_TRUE(sim_.SetFault(FaultKind::Refuse));
    EXPECT_EQ(En_SendStr(kBoard, "x\n", 2), ERR_SENDERR);
    Exchange e = Ask("x\n", 16, '\n');
    EXPECT_EQ(e.result, ERR_SENDERR);
}

struct BlockCase {
    const char *name;
    std::string reply;  // what the board sends
    int size;
    int delimiter;
    int storedCount;
};

void PrintTo(const BlockCase &c, std::ostream *os) { *os << c.name; }

class BlockReplies : public TextExchange, public ::testing::WithParamInterface<BlockCase> {};

TEST_P(BlockReplies, EndWhereTheHeaderSays) {
    const BlockCase &c = GetParam();
    sim_.SetCannedReply("B", c.reply);
    Exchange e = Ask("B\n", c.size, c.delimiter, /*bytes=*/true);
    EXPECT_EQ(e.result, 0);
    EXPECT_EQ(e.size, c.storedCount);
    EXPECT_EQ(e.reply, c.reply.substr(0, c.storedCount));
}

const std::string kBody12("ab\ncd\nef\ngh\n", 12);
const std::string kBody100(100, '\n');

INSTANTIATE_TEST_SUITE_P(
    Blocks, BlockReplies,
    ::testing::Values(
        BlockCase{"OneDigit", "#15HELLO\n", 100, '\n', 8},
        BlockCase{"BodyHoldsDelimiters", "#3012" + kBody12 + "tail\n", 100, '\n', 17},
        BlockCase{"CountZeroUsesTheDelimiter", "#0text\nmore\n", 100, '\n', 7},
        BlockCase{"CallersSizeFirst", "#3100" + kBody100, 50, '\n', 50},
        BlockCase{"DelimiterIsTheHash", "#15HELLO", 100, '#', 1},
        BlockCase{"ZeroDigitsLeaveDelimiterMode", "#200ab\ncd", 100, '\n', 7},
        // Fifteen length digits do not fit 32 bits: the length saturates and
        // the caller's size ends the reply.
        BlockCase{"HugeLengthSaturates", "#?999999999999999" + std::string(40, 'z'), 30, '\n', 30},
        BlockCase{"NoHeaderIsPlainText", "AB#\nCD\n", 100, '\n', 4}),
    [](const ::testing::TestParamInfo<BlockCase> &info) { return info.param.name; });

TEST_F(TextExchange, BlockQueryOfTheBoard) {
    const std::string body("\r\n\x00\xff\n", 5);
    sim_.SetBlockBody(body);
    Exchange e = Ask(":DATA?\n", 100, '\n', true);
    EXPECT_EQ(e.result, 0);
    EXPECT_EQ(e.reply, "#15" + body);
}

TEST_F(TextExchange, FailingCallsLeaveNoDescriptorBehind) {
    tolvexsim::BoardSimulator refusing;
    ASSERT_TRUE(refusing.Start());
    ASSERT_TRUE(refusing.SetFault(FaultKind::Refuse));
    sim_.SetCannedReply("Q", "abc");
    ASSERT_TRUE(sim_.SetFault(FaultKind::StallAfter, 2));
    const int before = tolvex_test::OpenDescriptorCount();
    for (int i = 0; i < 5; ++i) EXPECT_EQ(Ask("Q\n", 100, '\n').result, ERR_TIMEOUT_ONREAD);
    En_Set_PortNo(refusing.port());
    for (int i = 0; i < 5; ++i) EXPECT_EQ(Ask("Q\n", 100, '\n').result, ERR_SENDERR);
    ASSERT_TRUE(sim_.WaitForClosedConnections(5, 3s));
    EXPECT_EQ(tolvex_test::OpenDescriptorCount(), before);
    refusing.Stop();
}

// The real limit, through the exports only: a board that never answers
// costs one full IoTimeoutMs of 5000 ms.
TEST(TextExchangeRealLimit, SilentBoardCostsFiveSeconds) {
    tolvexsim::BoardSimulator sim;
    ASSERT_TRUE(sim.Start());
    ASSERT_TRUE(sim.SetFault(FaultKind::Silent));
    En_Open();
    tolvex::LinkState = tolvex::kReady;
    ASSERT_EQ(tolvex::IoTimeoutMs, 5000);
    En_Set_PortNo(sim.port());
    char reply[8];
    int size = sizeof reply;
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(En_SendRecvStr(kBoard, "*IDN?\n", 6, reply, &size, '\n'), ERR_TIMEOUT_ONREAD);
    auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, 4900ms);
    EXPECT_LT(waited, 8000ms);
    En_Close();
    sim.Stop();
}

}  // namespace
