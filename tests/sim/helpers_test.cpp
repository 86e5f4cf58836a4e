// Fault texts of the program options and the byte escaping of the log.
#include <gtest/gtest.h>

#include "fault.h"
#include "log.h"

using tolvexsim::Fault;
using tolvexsim::FaultKind;

TEST(ParseFault, AcceptsEveryKindAndRejectsMalformedTexts) {
    struct Case {
        const char *text;
        FaultKind kind;
        int count;
        int delay_ms;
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
        EXPECT_EQ(c.delay_ms, f.delay.count());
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
