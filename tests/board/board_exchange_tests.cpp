// The board command exchange (reply collection, refusal, failures), the hex
// conversions, digital I/O and the firmware version, against the simulator.
#include <cstring>
#include <functional>

#include "board_exchange.h"
#include "board_fixture.h"

using namespace std::chrono_literals;
using boardtest::BoardTest;
using boardtest::kBoard;
using tolvexsim::FaultKind;

namespace {

TEST(HexConversion, PairsAndQuads) {
    struct Case {
        const char *text;
        int value;
    };
    const Case pairs[] = {
        {"3F", 0x3F},
        {"FF", 0xFF},
        {"0A", 10},
        {"A0", 160},
        {" 7", 7},
        {" A", 10},
        {"7 ", 0},
        {"A ", 0},
        {"  ", 0},
        // No validation, 8-bit arithmetic: lower case and bytes >= 0x80 go
        // through the same subtraction.
        {"a0", 0xA0},
        {"\x80"
         "1",
         0x01},
    };
    for (const Case &c : pairs) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(tolvex::HexPairToByte(c.text), c.value);
    }
    const Case quads[] = {{"0FFF", 4095}, {"8000", 32768}, {"FFFF", 65535}, {"1234", 0x1234}};
    for (const Case &c : quads) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(tolvex::HexQuadToWord(c.text), static_cast<unsigned>(c.value));
    }
}

using Call = std::function<int()>;

struct NamedCall {
    const char *name;
    Call call;
};

// Every export, with valid arguments.
std::vector<NamedCall> EveryExport() {
    static unsigned short words[8];
    static short values[4] = {1, 2, 3, 4};
    static char text[64];
    return {
        {"Kv_IO_Set_Do", [] { return Kv_IO_Set_Do(kBoard, 1); }},
        {"Kv_IO_Get_Do", [] { return Kv_IO_Get_Do(kBoard); }},
        {"Kv_IO_Get_Di", [] { return Kv_IO_Get_Di(kBoard); }},
        {"Kv_Get_Firm_Version", [] { return Kv_Get_Firm_Version(kBoard, text, sizeof text); }},
        {"Kv_Ranu_AD_Set_OffsetBinary", [] { return Kv_Ranu_AD_Set_OffsetBinary(kBoard, 1); }},
        {"Kv_Ranu_AD_Set_Range", [] { return Kv_Ranu_AD_Set_Range(kBoard, 2); }},
        {"Kv_Ranu_AD_Set_ScanSpeed", [] { return Kv_Ranu_AD_Set_ScanSpeed(kBoard, 7); }},
        {"Kv_Ranu_AD_Set_ChannelInterval", [] { return Kv_Ranu_AD_Set_ChannelInterval(kBoard, 7); }},
        {"Kv_Ranu_AD_Set_NumOfSampling", [] { return Kv_Ranu_AD_Set_NumOfSampling(kBoard, 7); }},
        {"Kv_Ranu_AD_Set_Cyclic", [] { return Kv_Ranu_AD_Set_Cyclic(kBoard, 1, 2); }},
        {"Kv_Ranu_AD_Get_Cyclic", [] { return Kv_Ranu_AD_Get_Cyclic(kBoard, &words[0], &words[1]); }},
        {"Kv_Ranu_AD_Get", [] { return Kv_Ranu_AD_Get(kBoard, 1, words); }},
        {"Kv_Ranu_AD_Get_MultiChannel", [] { return Kv_Ranu_AD_Get_MultiChannel(kBoard, 8, words); }},
        {"Kv_Delo_DA_Set", [] { return Kv_Delo_DA_Set(kBoard, 1, 5); }},
        {"Kv_Delo_DA_Set_MultiChannel", [] { return Kv_Delo_DA_Set_MultiChannel(kBoard, 4, values); }},
        {"Kv_Delo_DA_Get", [] { return Kv_Delo_DA_Get(kBoard, 1, words); }},
        {"Kv_Delo_DA_Get_MultiChannel", [] { return Kv_Delo_DA_Get_MultiChannel(kBoard, 4, words); }},
        {"Kv_Delo_DA_Set_OffsetBinary", [] { return Kv_Delo_DA_Set_OffsetBinary(kBoard, 0); }},
    };
}

TEST_F(BoardTest, EveryExportSendsExactlyItsCommand) {
    static unsigned short words[8];
    static char text[64];
    struct Case {
        const char *name;
        Call call;
        std::vector<std::string> wire;  // one entry per connection
    };
    const short four[4] = {0, 4095, -1, -2048};
    const Case cases[] = {
        {"Set_Do 1", [] { return Kv_IO_Set_Do(kBoard, 1); }, {"o01\r"}},
        {"Set_Do 0", [] { return Kv_IO_Set_Do(kBoard, 0); }, {"o00\r"}},
        {"Get_Do", [] { return Kv_IO_Get_Do(kBoard); }, {"o\r"}},
        {"Get_Di", [] { return Kv_IO_Get_Di(kBoard); }, {"i\r"}},
        {"Firm_Version", [] { return Kv_Get_Firm_Version(kBoard, text, 64); }, {"v\r"}},
        {"AD OffsetBinary 1", [] { return Kv_Ranu_AD_Set_OffsetBinary(kBoard, 1); }, {"f01\r"}},
        {"DA OffsetBinary 0", [] { return Kv_Delo_DA_Set_OffsetBinary(kBoard, 0); }, {"f00\r"}},
        {"Range 0", [] { return Kv_Ranu_AD_Set_Range(kBoard, 0); }, {"g00\r"}},
        {"Range 3", [] { return Kv_Ranu_AD_Set_Range(kBoard, 3); }, {"g03\r"}},
        {"ScanSpeed 0", [] { return Kv_Ranu_AD_Set_ScanSpeed(kBoard, 0); }, {"s00\r"}},
        {"ScanSpeed 171", [] { return Kv_Ranu_AD_Set_ScanSpeed(kBoard, 171); }, {"sAB\r"}},
        {"ChannelInterval 1", [] { return Kv_Ranu_AD_Set_ChannelInterval(kBoard, 1); }, {"h01\r"}},
        {"ChannelInterval 255", [] { return Kv_Ranu_AD_Set_ChannelInterval(kBoard, 255); }, {"hFF\r"}},
        {"NumOfSampling 1", [] { return Kv_Ranu_AD_Set_NumOfSampling(kBoard, 1); }, {"n01\r"}},
        {"NumOfSampling 255", [] { return Kv_Ranu_AD_Set_NumOfSampling(kBoard, 255); }, {"nFF\r"}},
        {"Cyclic 5 3", [] { return Kv_Ranu_AD_Set_Cyclic(kBoard, 5, 3); }, {"p53\r"}},
        {"Cyclic 0x15 0x23", [] { return Kv_Ranu_AD_Set_Cyclic(kBoard, 0x15, 0x23); }, {"p53\r"}},
        {"Get_Cyclic", [] { return Kv_Ranu_AD_Get_Cyclic(kBoard, &words[0], &words[1]); }, {"p\r"}},
        {"AD Get", [] { return Kv_Ranu_AD_Get(kBoard, 8, words); }, {"r\r", "c\r"}},
        {"AD Get_MultiChannel", [] { return Kv_Ranu_AD_Get_MultiChannel(kBoard, 1, words); }, {"r\r", "c\r"}},
        {"DA Set 1 -1", [] { return Kv_Delo_DA_Set(kBoard, 1, -1); }, {"t000FFF\r"}},
        {"DA Set 4 2048", [] { return Kv_Delo_DA_Set(kBoard, 4, 2048); }, {"t030800\r"}},
        {"DA Set 4 -2048", [] { return Kv_Delo_DA_Set(kBoard, 4, -2048); }, {"t030800\r"}},
        // The upper half of the 32-bit argument is ignored.
        {"DA Set upper half", [] { return Kv_Delo_DA_Set(kBoard, 2, 0x70005); }, {"t010005\r"}},
        {"DA Set_MultiChannel 4", [&four] { return Kv_Delo_DA_Set_MultiChannel(kBoard, 4, four); }, {"d00000FFF0FFF0800\r"}},
        {"DA Get", [] { return Kv_Delo_DA_Get(kBoard, 3, words); }, {"d\r"}},
        {"DA Get_MultiChannel", [] { return Kv_Delo_DA_Get_MultiChannel(kBoard, 2, words); }, {"d\r"}},
    };
    // The settings above make a slow board; its conversions are instant here.
    Board([](tolvexsim::BoardDevices &d) { d.SetConversionMsPerUnit(0); });
    size_t seen = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.call(), 0);  // the queries read states of 0 here
        ExpectClean();
        std::vector<std::string> wire = Wire();
        ASSERT_EQ(wire.size(), seen + c.wire.size());
        EXPECT_EQ(std::vector<std::string>(wire.begin() + seen, wire.end()), c.wire);
        seen = wire.size();
    }
}

TEST_F(BoardTest, DigitalStatesAreDecodedFromTheReply) {
    Board([](tolvexsim::BoardDevices &d) { d.SetDigitalInputs(0xA5); });
    EXPECT_EQ(Kv_IO_Get_Di(kBoard), 0xA5);
    EXPECT_EQ(Kv_IO_Set_Do(kBoard, 1), 0);
    EXPECT_EQ(Board([](tolvexsim::BoardDevices &d) { return d.DigitalOutputs(); }), 1);
    EXPECT_EQ(Kv_IO_Get_Do(kBoard), 1);
    Board([](tolvexsim::BoardDevices &d) { d.SetDigitalOutputs(0xFE); });
    EXPECT_EQ(Kv_IO_Get_Do(kBoard), 0xFE);
}

TEST_F(BoardTest, FirmwareVersionCopiesUpToTheGivenSize) {
    const std::string version = "VER 2.15 BUILD 0042X";  // 20 bytes
    Board([&version](tolvexsim::BoardDevices &d) { d.SetFirmwareVersion(version); });
    struct Case {
        int textLen;
        size_t copied;  // bytes written, the NUL included when it fits
    };
    const Case cases[] = {{64, 21}, {21, 21}, {20, 20}, {5, 5}, {1, 1}, {-1, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.textLen);
        char text[64];
        std::memset(text, '~', sizeof text);
        EXPECT_EQ(Kv_Get_Firm_Version(kBoard, text, c.textLen), 0);
        const std::string expected = (version + std::string(1, '\0')).substr(0, c.copied);
        EXPECT_EQ(std::string(text, c.copied), expected);
        EXPECT_EQ(text[c.copied], '~');
        ExpectClean();
    }
}

TEST_F(BoardTest, FirmwareVersionOfAShortReplyEndsAtItsZeros) {
    // "vOK:1.0" CR: the 20 text bytes hold "1.0", the CR and zeros; the copy
    // stops after the first NUL.
    sim.SetCannedReply("v", "vOK:1.0\r");
    char text[64];
    std::memset(text, '~', sizeof text);
    EXPECT_EQ(Kv_Get_Firm_Version(kBoard, text, sizeof text), 0);
    EXPECT_EQ(std::string(text, 5), std::string("1.0\r\0", 5));
    EXPECT_EQ(text[5], '~');
}

// Reply shapes that end the collection early, at the length, or not at all.
TEST_F(BoardTest, ReplyCollectionEndsAtTheFirstCrOrTheExpectedLength) {
    struct Case {
        const char *name;
        std::string reply;  // the board's reply to "i"
        int result;
    };
    const Case cases[] = {
        {"complete", "iOK:5A\r", 0x5A},
        {"7 bytes, no CR: complete by length", "iOK:5AX", 0x5A},
        {"8 bytes, 8th the CR", "iOK:5AX\r", 0x5A},
        {"8 bytes, no CR", "iOK:5AXY", ERR_READOVERLENGTH},
        {"far too long, no CR", "iOK:5AXYZ0123456789", ERR_READOVERLENGTH},
        // Zero bytes decode by the same arithmetic: (0 - 0x30) twice gives 0xD0.
        {"3 bytes ending in CR", "iO\r", 0xD0},
        {"CR in the first read", "\rOK:5A\r", 0xD0},
        {"N and any bytes, then CR", "Nxyz12\r", ERR_COMMANDREFUSED},
        {"N alone with CR", "N\r", ERR_COMMANDREFUSED},
        {"N past the length without CR", "NOK:5AXY", ERR_READOVERLENGTH},
        {"n is no refusal", "nOK:5A\r", 0x5A},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        sim.SetCannedReply("i", c.reply);
        EXPECT_EQ(Kv_IO_Get_Di(kBoard), c.result);
        ExpectClean();
    }
}

TEST_F(BoardTest, RefusalReachesEveryExport) {
    SetFault(FaultKind::RefuseN);
    for (const NamedCall &c : EveryExport()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.call(), ERR_COMMANDREFUSED);
        ExpectClean();
    }
    // A refused reading stops at the status command; a refused DA read sends
    // nothing further either.
    for (const std::string &bytes : Wire()) EXPECT_NE(bytes, "c\r");
}

TEST_F(BoardTest, RefusedFirmwareVersionLeavesTheTextAlone) {
    SetFault(FaultKind::RefuseN);
    char text[32];
    std::memset(text, '~', sizeof text);
    EXPECT_EQ(Kv_Get_Firm_Version(kBoard, text, sizeof text), ERR_COMMANDREFUSED);
    EXPECT_EQ(std::string(text, sizeof text), std::string(sizeof text, '~'));
}

TEST_F(BoardTest, StalledReplyTimesOut) {
    // 5 of the 7 bytes, then nothing: -301 after one wait of IoTimeoutMs.
    SetFault(FaultKind::StallAfter, 5);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Kv_IO_Get_Di(kBoard), ERR_TIMEOUT_ONREAD);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_GE(elapsed, std::chrono::milliseconds(boardtest::kShortTimeoutMs));
    EXPECT_LT(elapsed, std::chrono::milliseconds(boardtest::kShortTimeoutMs + 1500));
    ExpectClean();
    EXPECT_EQ(tolvex::TcpRelease(), ERR_ILLEGALSTATE_ONRELSEASE);

    // A board that never answers at all.
    SetFault(FaultKind::Silent);
    EXPECT_EQ(Kv_IO_Set_Do(kBoard, 0), ERR_TIMEOUT_ONREAD);
    ExpectClean();
    EXPECT_EQ(Wire().back(), "o00\r");
}

TEST_F(BoardTest, BoardClosingMidReply) {
    for (int count : {0, 3, 5}) {
        SCOPED_TRACE(count);
        SetFault(FaultKind::CloseAfter, count);
        EXPECT_EQ(Kv_IO_Get_Do(kBoard), ERR_UNEXPECTEDEVENT_ONREAD);
        ExpectClean();
    }
}

TEST_F(BoardTest, DrippedReplyIsCollectedByteByByte) {
    // Each byte arrives within the time limit of the previous one: the limit
    // applies per read, not to the exchange.
    tolvexsim::Fault drip;
    drip.kind = FaultKind::Drip;
    drip.delay = 60ms;
    ASSERT_TRUE(sim.SetFault(drip));
    Board([](tolvexsim::BoardDevices &d) { d.SetDigitalInputs(0x3C); });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Kv_IO_Get_Di(kBoard), 0x3C);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 7 * 60ms);
}

TEST_F(BoardTest, NoBoardListening) {
    SetFault(FaultKind::Refuse);
    const int result = Kv_IO_Get_Di(kBoard);
    // The connect event also comes for a refused connect; the exchange then
    // fails at its send or its read.
    EXPECT_TRUE(result == ERR_SENDERR || result == ERR_RECVFAIL ||
                result == ERR_UNEXPECTEDEVENT_ONREAD)
        << result;
    EXPECT_EQ(sim.ConnectionCount(), 0);
}

TEST_F(BoardTest, ClosedLibraryGetsIllegalStateAndSendsNothing) {
    En_Close();
    for (const NamedCall &c : EveryExport()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.call(), ERR_ILLEGALSTATE_ONCONNECTION);
        EXPECT_EQ(tolvex::LinkState, tolvex::kClosed);
    }
    EXPECT_EQ(sim.ConnectionCount(), 0);
    tolvex::LinkState = tolvex::kReady;  // for the fixture's checks
}

TEST_F(BoardTest, BadArgumentsAreRefusedBeforeAnyTraffic) {
    unsigned short word = 0xBEEF;
    unsigned short words[8];
    for (unsigned short &w : words) w = 0xBEEF;
    char text[32] = "untouched";
    const short outOfRange[2] = {0, 5000};
    const short tooLow[1] = {-2049};
    const struct {
        const char *name;
        Call call;
    } cases[] = {
        {"Set_Do 2", [] { return Kv_IO_Set_Do(kBoard, 2); }},
        {"Set_Do -1", [] { return Kv_IO_Set_Do(kBoard, -1); }},
        {"Set_Do null address", [] { return Kv_IO_Set_Do(nullptr, 1); }},
        {"Get_Do empty address", [] { return Kv_IO_Get_Do(""); }},
        {"Get_Di lower case", [] { return Kv_IO_Get_Di("localhost"); }},
        {"Get_Di trailing blank", [] { return Kv_IO_Get_Di("127.0.0.1 "); }},
        {"Get_Di 17 characters", [] { return Kv_IO_Get_Di("127.000.000.00001"); }},
        {"Firm_Version textLen 0", [&text] { return Kv_Get_Firm_Version(kBoard, text, 0); }},
        {"Firm_Version null text", [] { return Kv_Get_Firm_Version(kBoard, nullptr, 10); }},
        {"OffsetBinary 2", [] { return Kv_Ranu_AD_Set_OffsetBinary(kBoard, 2); }},
        {"DA OffsetBinary -1", [] { return Kv_Delo_DA_Set_OffsetBinary(kBoard, -1); }},
        {"Range 4", [] { return Kv_Ranu_AD_Set_Range(kBoard, 4); }},
        {"Range -1", [] { return Kv_Ranu_AD_Set_Range(kBoard, -1); }},
        {"ScanSpeed 256", [] { return Kv_Ranu_AD_Set_ScanSpeed(kBoard, 256); }},
        {"ScanSpeed -1", [] { return Kv_Ranu_AD_Set_ScanSpeed(kBoard, -1); }},
        {"ChannelInterval 0", [] { return Kv_Ranu_AD_Set_ChannelInterval(kBoard, 0); }},
        {"ChannelInterval 256", [] { return Kv_Ranu_AD_Set_ChannelInterval(kBoard, 256); }},
        {"NumOfSampling 0", [] { return Kv_Ranu_AD_Set_NumOfSampling(kBoard, 0); }},
        {"NumOfSampling 256", [] { return Kv_Ranu_AD_Set_NumOfSampling(kBoard, 256); }},
        {"Set_Cyclic bad address", [] { return Kv_Ranu_AD_Set_Cyclic("1.2.3.a", 1, 2); }},
        {"Get_Cyclic null first", [&word] { return Kv_Ranu_AD_Get_Cyclic(kBoard, nullptr, &word); }},
        {"Get_Cyclic null second", [&word] { return Kv_Ranu_AD_Get_Cyclic(kBoard, &word, nullptr); }},
        {"AD Get channel 0", [&word] { return Kv_Ranu_AD_Get(kBoard, 0, &word); }},
        {"AD Get channel 9", [&word] { return Kv_Ranu_AD_Get(kBoard, 9, &word); }},
        {"AD Get null", [] { return Kv_Ranu_AD_Get(kBoard, 1, nullptr); }},
        {"AD Multi count 0", [&words] { return Kv_Ranu_AD_Get_MultiChannel(kBoard, 0, words); }},
        {"AD Multi count 9", [&words] { return Kv_Ranu_AD_Get_MultiChannel(kBoard, 9, words); }},
        {"AD Multi null", [] { return Kv_Ranu_AD_Get_MultiChannel(kBoard, 8, nullptr); }},
        {"DA Set channel 0", [] { return Kv_Delo_DA_Set(kBoard, 0, 1); }},
        {"DA Set channel 5", [] { return Kv_Delo_DA_Set(kBoard, 5, 1); }},
        {"DA Set 4096", [] { return Kv_Delo_DA_Set(kBoard, 1, 4096); }},
        {"DA Set -2049", [] { return Kv_Delo_DA_Set(kBoard, 1, -2049); }},
        {"DA Multi count 0", [&outOfRange] { return Kv_Delo_DA_Set_MultiChannel(kBoard, 0, outOfRange); }},
        {"DA Multi count 5", [&outOfRange] { return Kv_Delo_DA_Set_MultiChannel(kBoard, 5, outOfRange); }},
        {"DA Multi null", [] { return Kv_Delo_DA_Set_MultiChannel(kBoard, 2, nullptr); }},
        {"DA Multi 5000 second", [&outOfRange] { return Kv_Delo_DA_Set_MultiChannel(kBoard, 2, outOfRange); }},
        {"DA Multi -2049 first", [&tooLow] { return Kv_Delo_DA_Set_MultiChannel(kBoard, 1, tooLow); }},
        {"DA Get channel 0", [&word] { return Kv_Delo_DA_Get(kBoard, 0, &word); }},
        {"DA Get channel 5", [&word] { return Kv_Delo_DA_Get(kBoard, 5, &word); }},
        {"DA Get null", [] { return Kv_Delo_DA_Get(kBoard, 1, nullptr); }},
        {"DA Get Multi count 0", [&words] { return Kv_Delo_DA_Get_MultiChannel(kBoard, 0, words); }},
        {"DA Get Multi count 5", [&words] { return Kv_Delo_DA_Get_MultiChannel(kBoard, 5, words); }},
        {"DA Get Multi null", [] { return Kv_Delo_DA_Get_MultiChannel(kBoard, 4, nullptr); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.call(), ERR_ILLEGAL_INPUT_PARAMETER);
        EXPECT_EQ(tolvex::LinkState, tolvex::kReady);
    }
    EXPECT_EQ(sim.ConnectionCount(), 0);
    EXPECT_EQ(word, 0xBEEF);
    for (unsigned short w : words) EXPECT_EQ(w, 0xBEEF);
    EXPECT_STREQ(text, "untouched");
}

}  // namespace
