// AD converter exports: settings on the wire, the status and conversion
// reads, the arithmetic of the channel sums, and the raised wait for slow
// conversions.
#include <dlfcn.h>

#include "ad_converter.h"
#include "board_fixture.h"

using namespace std::chrono_literals;
using boardtest::BoardTest;
using boardtest::kBoard;
using tolvexsim::BoardDevices;
using tolvexsim::FaultKind;

namespace {

// One board configuration and the eight words a reading gives for it.
struct SumCase {
    const char *name;
    int samples;
    int offsetBinary;
    std::vector<uint32_t> sums;           // channels 1.. (the rest report 0)
    std::vector<unsigned short> results;  // channels 1..sums.size()
};

TEST_F(BoardTest, ChannelSumsAreAveragedRoundedAndShifted) {
    auto w = [](int v) { return static_cast<unsigned short>(v & 0xFFFF); };
    const SumCase cases[] = {
        {"half away from zero", 4, 0, {0x00000A, 0xFFFFF6, 0x000000, 0x000002}, {3, w(-3), 0, 1}},
        {"0.4 and -0.4 give 0", 5, 0, {0x000002, 0xFFFFFE}, {0, 0}},
        {"full scale of 255 samples", 255, 0, {0x808000, 0x7F7F01}, {w(-32768), 32767}},
        {"same in offset binary", 255, 1, {0x808000, 0x7F7F01}, {0, 65535}},
        // The sign threshold is 0x808000: 0x800000 and 0x807FFF are positive.
        {"threshold", 255, 0, {0x800000, 0x807FFF, 0x808000}, {w(32897), w(33025), w(-32768)}},
        {"one sample, low 16 bits", 1, 0, {0x7FFFFF, 0x808000, 0xFFFFFF}, {w(-1), w(-32768), w(-1)}},
        {"offset binary of 0, -32768, 32767", 1, 1, {0x000000, 0xFF8000, 0x007FFF}, {32768, 0, 65535}},
    };
    for (const SumCase &c : cases) {
        SCOPED_TRACE(c.name);
        Board([&c](BoardDevices &d) {
            d.SetAdSamples(c.samples);
            d.SetAdOffsetBinary(c.offsetBinary);
            d.ClearAdSums();
            for (size_t k = 0; k < c.sums.size(); ++k) d.SetAdSum(static_cast<int>(k) + 1, c.sums[k]);
        });
        unsigned short words[8];
        ASSERT_EQ(Kv_Ranu_AD_Get_MultiChannel(kBoard, 8, words), 0);
        EXPECT_EQ(std::vector<unsigned short>(words, words + c.results.size()), c.results);
        for (size_t k = 0; k < c.results.size(); ++k) {
            unsigned short one = 0xBEEF;
            ASSERT_EQ(Kv_Ranu_AD_Get(kBoard, static_cast<int>(k) + 1, &one), 0);
            EXPECT_EQ(one, c.results[k]) << "channel " << k + 1;
        }
        ExpectClean();
        tolvex::SetIoTimeout(boardtest::kShortTimeoutMs);
    }
}

TEST(AdArithmetic, RoundsHalfAwayFromZeroInDoublePrecision) {
    // 255 samples summing to 2 * 255 + 127: 2.498 stays 2; 128 more: 2.502 to 3.
    EXPECT_EQ(tolvex::AdChannelResult(2 * 255 + 127, 255, 0), 2);
    EXPECT_EQ(tolvex::AdChannelResult(2 * 255 + 128, 255, 0), 3);
    EXPECT_EQ(tolvex::AdChannelResult(0x1000000 - (2 * 255 + 128), 255, 0), -3);
    EXPECT_EQ(tolvex::AdChannelResult(0, 7, 0), 0);
    EXPECT_EQ(tolvex::AdChannelResult(0, 7, 1), 32768);
}

TEST_F(BoardTest, MultiChannelWritesOnlyCountWords) {
    Board([](BoardDevices &d) {
        for (int k = 1; k <= 8; ++k) d.SetAdReading(k, static_cast<int16_t>(100 * k));
    });
    unsigned short words[8];
    for (unsigned short &x : words) x = 0xBEEF;
    ASSERT_EQ(Kv_Ranu_AD_Get_MultiChannel(kBoard, 3, words), 0);
    EXPECT_EQ(std::vector<unsigned short>(words, words + 8),
              (std::vector<unsigned short>{100, 200, 300, 0xBEEF, 0xBEEF, 0xBEEF, 0xBEEF, 0xBEEF}));
}

TEST_F(BoardTest, SettingsThroughTheExportsShapeTheReading) {
    // 7.5 V on the +-10 V range is 24576 per sample; 0 to 10 V maps 7.5 V to
    // 16384; offset binary adds 32768 in the library.
    Board([](BoardDevices &d) { d.SetAdMillivolts(1, 7500); });
    unsigned short value = 0;
    ASSERT_EQ(Kv_Ranu_AD_Set_NumOfSampling(kBoard, 200), 0);
    ASSERT_EQ(Kv_Ranu_AD_Set_Range(kBoard, 0), 0);
    ASSERT_EQ(Kv_Ranu_AD_Get(kBoard, 1, &value), 0);
    EXPECT_EQ(value, 24576);
    EXPECT_EQ(Board([](BoardDevices &d) { return d.AdSum(1); }), 24576u * 200);
    tolvex::SetIoTimeout(boardtest::kShortTimeoutMs);
    ASSERT_EQ(Kv_Ranu_AD_Set_Range(kBoard, 2), 0);
    ASSERT_EQ(Kv_Ranu_AD_Get(kBoard, 1, &value), 0);
    EXPECT_EQ(value, 16384);
    tolvex::SetIoTimeout(boardtest::kShortTimeoutMs);
    ASSERT_EQ(Kv_Ranu_AD_Set_OffsetBinary(kBoard, 1), 0);
    ASSERT_EQ(Kv_Ranu_AD_Get(kBoard, 1, &value), 0);
    EXPECT_EQ(value, 16384 + 32768);
}

TEST_F(BoardTest, CyclicSettingRoundTrip) {
    unsigned short first = 0xBEEF, second = 0xBEEF;
    ASSERT_EQ(Kv_Ranu_AD_Set_Cyclic(kBoard, 0x14, 0xFA), 0);
    EXPECT_EQ(Board([](BoardDevices &d) { return d.AdCyclic(); }), 0x4A);
    // The digits' low 4 bits, not hex-decoded: "4" gives 4, "A" gives 1.
    ASSERT_EQ(Kv_Ranu_AD_Get_Cyclic(kBoard, &first, &second), 0);
    EXPECT_EQ(first, 4);
    EXPECT_EQ(second, 1);
}

TEST_F(BoardTest, CyclicOutputsAreWrittenOnFailureToo) {
    struct Case {
        const char *name;
        tolvexsim::FaultKind fault;
        int count;
        int result;
        unsigned short first, second;
    };
    // Refusal "N" CR: reply bytes 4 and 5 are still zero. A stall after
    // "pOK:7" leaves the 7 in byte 4.
    const Case cases[] = {
        {"refused", FaultKind::RefuseN, 0, ERR_COMMANDREFUSED, 0, 0},
        {"stalled", FaultKind::StallAfter, 5, ERR_TIMEOUT_ONREAD, 7, 0},
    };
    Board([](BoardDevices &d) { d.SetAdOffsetBinary(0); });
    ASSERT_EQ(Kv_Ranu_AD_Set_Cyclic(kBoard, 7, 9), 0);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SetFault(c.fault, c.count);
        unsigned short first = 0xBEEF, second = 0xBEEF;
        EXPECT_EQ(Kv_Ranu_AD_Get_Cyclic(kBoard, &first, &second), c.result);
        EXPECT_EQ(first, c.first);
        EXPECT_EQ(second, c.second);
        ExpectClean();
    }
}

struct FailedReadingCase {
    const char *name;
    std::function<void(BoardTest &)> arrange;
    int result;
    std::vector<std::string> wire;  // per reading
};

void PrintTo(const FailedReadingCase &c, std::ostream *os) { *os << c.name; }

class FailedReading : public BoardTest, public ::testing::WithParamInterface<FailedReadingCase> {};

TEST_P(FailedReading, WritesNothing) {
    const FailedReadingCase &c = GetParam();
    Board([](BoardDevices &d) { d.SetAdReading(1, 1234); });
    c.arrange(*this);
    unsigned short word = 0xBEEF;
    unsigned short words[8];
    for (unsigned short &x : words) x = 0xBEEF;
    EXPECT_EQ(Kv_Ranu_AD_Get(kBoard, 1, &word), c.result);
    EXPECT_EQ(word, 0xBEEF);
    EXPECT_EQ(tolvex::IoTimeoutMs, c.wire.size() == 1 ? boardtest::kShortTimeoutMs : 5000);
    tolvex::SetIoTimeout(boardtest::kShortTimeoutMs);
    EXPECT_EQ(Kv_Ranu_AD_Get_MultiChannel(kBoard, 8, words), c.result);
    for (unsigned short x : words) EXPECT_EQ(x, 0xBEEF);
    ExpectClean();
    std::vector<std::string> expected = c.wire;
    expected.insert(expected.end(), c.wire.begin(), c.wire.end());
    EXPECT_EQ(Wire(), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Board, FailedReading,
    ::testing::Values(
        // No conversion command after a failed status, and the time limit untouched.
        FailedReadingCase{"StatusRefused", [](BoardTest &t) { t.sim.SetCannedReply("r", "N\r"); }, ERR_COMMANDREFUSED, {"r\r"}},
        FailedReadingCase{"StatusStalls",
                          [](BoardTest &t) { ASSERT_TRUE(t.sim.SetFault(FaultKind::StallAfter, 6)); },
                          ERR_TIMEOUT_ONREAD,
                          {"r\r"}},
        // A board reporting 0 samples: nothing to average over, no conversion.
        FailedReadingCase{"ZeroSamples",
                          [](BoardTest &t) { t.sim.WithBoardDevices([](auto &devices) { devices.SetAdSamples(0); }); },
                          ERR_MIDDLE_GETIOSTATE,
                          {"r\r"}},
        FailedReadingCase{"ConversionRefused", [](BoardTest &t) { t.sim.SetCannedReply("c", "N\r"); }, ERR_COMMANDREFUSED, {"r\r", "c\r"}},
        FailedReadingCase{"ConversionTooLongWithoutCr",
                          [](BoardTest &t) { t.sim.SetCannedReply("c", "cOK:" + std::string(52, '0')); },
                          ERR_READOVERLENGTH,
                          {"r\r", "c\r"}},
        FailedReadingCase{"ConversionStalls",
                          [](BoardTest &t) { t.sim.SetCannedReply("c", "cOK:000001"); },
                          ERR_TIMEOUT_ONREAD,
                          {"r\r", "c\r"}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(BoardTest, OffsetBinarySetterIsOneFunctionUnderTwoNames) {
    EXPECT_EQ(reinterpret_cast<void *>(&Kv_Ranu_AD_Set_OffsetBinary),
              reinterpret_cast<void *>(&Kv_Delo_DA_Set_OffsetBinary));
    void *library = dlopen(TOLVEX_SHARED_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    void *ad = dlsym(library, "Kv_Ranu_AD_Set_OffsetBinary");
    void *da = dlsym(library, "Kv_Delo_DA_Set_OffsetBinary");
    EXPECT_NE(ad, nullptr);
    EXPECT_EQ(ad, da);
    dlclose(library);
    // Both send "f": the DA board takes it as well as the AD board.
    Board([](BoardDevices &d) { d.SetKind(tolvexsim::BoardKind::Da); });
    EXPECT_EQ(Kv_Delo_DA_Set_OffsetBinary(kBoard, 1), 0);
    EXPECT_EQ(Board([](BoardDevices &d) { return d.DaOffsetBinary(); }), 1);
    EXPECT_EQ(Wire().back(), "f01\r");
}

// The wait for the conversion reply: P = timing factor x samples; above 10000
// the reading waits P / 2 ms per step, and IoTimeoutMs is 5000 afterwards.
struct SlowConversion {
    int timingFactor;
    int samples;
    int conversionMs;
};

class ConversionWait : public BoardTest {
public:
    // Runs one reading against a board that needs `conversionMs` before the
    // first byte of its conversion reply; returns the result and the time.
    int Read(const SlowConversion &c, std::chrono::milliseconds *elapsed) {
        Board([&c](BoardDevices &d) {
            d.SetAdTimingFactor(c.timingFactor);
            d.SetAdSamples(c.samples);
            d.SetAdReading(1, -77);
            d.SetConversionMsPerUnit(static_cast<double>(c.conversionMs) / (c.timingFactor * c.samples));
        });
        EXPECT_EQ(Board([](BoardDevices &d) { return d.ConversionMs(); }), c.conversionMs);
        unsigned short value = 0xBEEF;
        const auto start = std::chrono::steady_clock::now();
        const int result = Kv_Ranu_AD_Get(kBoard, 1, &value);
        *elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - start);
        EXPECT_EQ(value, result == 0 ? static_cast<unsigned short>(-77) : 0xBEEF);
        EXPECT_EQ(tolvex::IoTimeoutMs, 5000);
        return result;
    }
};

// Short time scale: the test's 300 ms limit stands for the default. A product
// of exactly 10000 keeps the limit in force; 10100 raises it to 5050 ms.
TEST_F(ConversionWait, ProductAboveTenThousandRaisesTheWait) {
    std::chrono::milliseconds elapsed{};
    EXPECT_EQ(Read({100, 100, 800}, &elapsed), ERR_TIMEOUT_ONREAD);
    EXPECT_LT(elapsed, 800ms);
    ExpectClean();
    tolvex::SetIoTimeout(boardtest::kShortTimeoutMs);
    EXPECT_EQ(Read({101, 100, 800}, &elapsed), 0);
    EXPECT_GE(elapsed, 800ms);
}

// Real times, each side of the raised limit: P = 120 x 100 = 12000 waits up
// to 6000 ms. A conversion of 5500 ms (beyond the default 5000) succeeds; one
// of 6800 ms fails after the raised wait. Both leave IoTimeoutMs at 5000.
TEST_F(ConversionWait, SlowConversionWithinTheRaisedWaitSucceeds) {
    tolvex::SetIoTimeout(5000);
    std::chrono::milliseconds elapsed{};
    EXPECT_EQ(Read({120, 100, 5500}, &elapsed), 0);
    EXPECT_GE(elapsed, 5500ms);
}

TEST_F(ConversionWait, SlowConversionBeyondTheRaisedWaitTimesOut) {
    tolvex::SetIoTimeout(5000);
    std::chrono::milliseconds elapsed{};
    EXPECT_EQ(Read({120, 100, 6800}, &elapsed), ERR_TIMEOUT_ONREAD);
    EXPECT_GE(elapsed, 6000ms);
    EXPECT_LT(elapsed, 6800ms);
}

}  // namespace
