// Fault texts of the program options and the byte escaping of the log.
#include <gtest/gtest.h>

#include "fault.h"
#include "log.h"
#include "numbers.h"

using tolvexsim::Fault;
using tolvexsim::FaultKind;

TEST(ParseFault, AcceptsEveryKindAndRejectsMalformedTexts) {
    struct Case {
        const char *text;
        FaultKind kind;
        int count;
        int delayMs;
        std::string bytes;
    };
    const Case good[] = {
        {"none", FaultKind::None, 0, 20, ""},
        {"refuse", FaultKind::Refuse, 0, 20, ""},
        {"silent", FaultKind::Silent, 0, 20, ""},
        {"stall:3", FaultKind::StallAfter, 3, 20, ""},
        {"close:0", FaultKind::CloseAfter, 0, 20, ""},
        {"delay:250", FaultKind::Delay, 0, 250, ""},
        {"drip:15", FaultKind::Drip, 0, 15, ""},
        {"extra", FaultKind::Extra, 0, 20, ""},
        {"extra:AB\\r\\n", FaultKind::Extra, 0, 20, "AB\r\n"},
        {"garbage:\\xFF\\x00", FaultKind::Garbage, 0, 20, std::string("\xFF\0", 2)},
        {"n", FaultKind::RefuseN, 0, 20, ""},
    };
    for (const Case &c : good) {
        SCOPED_TRACE(c.text);
        Fault f;
        ASSERT_TRUE(tolvexsim::ParseFault(c.text, &f));
        EXPECT_EQ(c.kind, f.kind);
        EXPECT_EQ(c.count, f.count);
        EXPECT_EQ(c.delayMs, f.delay.count());
        EXPECT_EQ(c.bytes, f.bytes);
    }
    for (const char *bad : {"", "stall", "stall:", "stall:-1", "stall:x", "close:1e3", "drip:9999999",
                            "silent:1", "extra:", "extra:\\q", "garbage:\\x4", "N", "refuse:1", "bogus"}) {
        SCOPED_TRACE(bad);
        Fault f;
        f.kind = FaultKind::Silent;
        EXPECT_FALSE(tolvexsim::ParseFault(bad, &f));
        EXPECT_EQ(FaultKind::Silent, f.kind);  // untouched
    }
}

TEST(EscapeBytes, MakesEveryByteVisibleAndRoundTrips) {
    const std::string all = [] {
        std::string s;
        for (int i = 0; i < 256; ++i) s += static_cast<char>(i);
        return s;
    }();
    const std::string escaped = tolvexsim::EscapeBytes(all);
    for (char c : escaped) EXPECT_TRUE(c >= 0x20 && c < 0x7F);
    std::string back;
    ASSERT_TRUE(tolvexsim::UnescapeBytes(escaped, &back));
    EXPECT_EQ(all, back);
    EXPECT_EQ("*IDN?\\r\\n\\x04\\\\", tolvexsim::EscapeBytes("*IDN?\r\n\x04\\"));
}

TEST(ParseNumber, DecimalOrHexAfter0xAndNeverOctal) {
    struct Case {
        const char *text;
        long low, high;
        bool ok;
        long value;
    };
    const Case cases[] = {
        {"10", 0, 255, true, 10},
        {"010", 0, 255, true, 10},
        {"0", 0, 255, true, 0},
        {"0x5A", 0, 255, true, 0x5A},
        {"0XA5", 0, 255, true, 0xA5},
        {"0x0ff", 0, 255, true, 255},
        {"-32768", -32768, 32767, true, -32768},
        {"-0x10", -100, 100, true, -16},
        {"65535", 0, 65535, true, 65535},
        {"65536", 0, 65535, false, 0},
        {"-1", 0, 255, false, 0},
        {"08", 0, 255, true, 8},
        {"", 0, 255, false, 0},
        {"0x", 0, 255, false, 0},
        {"-", -10, 10, false, 0},
        {"+5", 0, 255, false, 0},
        {" 5", 0, 255, false, 0},
        {"5 ", 0, 255, false, 0},
        {"1e2", 0, 1000, false, 0},
        {"0xg", 0, 255, false, 0},
        {"12a", 0, 255, false, 0},
        {"99999999999999999999", 0, 255, false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        long value = -999;
        EXPECT_EQ(c.ok, tolvexsim::ParseNumber(c.text, c.low, c.high, &value));
        EXPECT_EQ(c.ok ? c.value : -999, value);
    }
}

TEST(ParseFraction, DecimalDigitsWithAnOptionalPoint) {
    double value = -1;
    EXPECT_TRUE(tolvexsim::ParseFraction("0.25", 1000, &value));
    EXPECT_DOUBLE_EQ(0.25, value);
    EXPECT_TRUE(tolvexsim::ParseFraction("012", 1000, &value));
    EXPECT_DOUBLE_EQ(12, value);
    for (const char *bad : {"", ".", "nan", "inf", "1e2", "-1", "0x10", "1.2.3", "1001"}) {
        SCOPED_TRACE(bad);
        value = -1;
        EXPECT_FALSE(tolvexsim::ParseFraction(bad, 1000, &value));
        EXPECT_EQ(-1, value);
    }
}
