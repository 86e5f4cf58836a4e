// Tvx_ResultName and Tvx_ResultMessage walk the one table of codes: every
// code's name, the panel's text exactly and an English text; nothing for a
// code outside the table.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tolvex_ext.h"

namespace {

struct Entry {
    int code;
    const char *name;
    const char *panel;
};

const Entry kEntries[] = {
#define TOLVEX_ENTRY(name, value, message) {value, #name, message},
    TOLVEX_RESULT_CODES(TOLVEX_ENTRY)
#undef TOLVEX_ENTRY
};

std::string Name(int code) {
    char text[64];
    const int length = Tvx_ResultName(code, text, sizeof text);
    return length < 0 ? "(" + std::to_string(length) + ")" : std::string(text, static_cast<size_t>(length));
}

std::string Message(int code, int language) {
    char text[256];
    const int length = Tvx_ResultMessage(code, language, text, sizeof text);
    if (length < 0) return "(" + std::to_string(length) + ")";
    EXPECT_EQ(std::strlen(text), static_cast<size_t>(length));
    return std::string(text, static_cast<size_t>(length));
}

TEST(ResultTexts, EveryCodeHasItsNameThePanelTextAndAnEnglishText) {
    ASSERT_EQ(sizeof kEntries / sizeof kEntries[0], 48u);
    for (const Entry &e : kEntries) {
        SCOPED_TRACE(e.name);
        EXPECT_EQ(Name(e.code), e.name);
        EXPECT_EQ(Message(e.code, 0), e.panel[0] != '\0' ? e.panel : "：未定義エラー");
        const std::string english = Message(e.code, 1);
        EXPECT_FALSE(english.empty());
        EXPECT_NE(english[0], '(');
        for (char c : english) EXPECT_TRUE(c >= 0x20 && c < 0x7F) << english;
    }
    EXPECT_EQ(Message(ERR_UNEXPECTEDEVENT_ONCONNECTION, 0), "：ERR_UNEXPECTEDEVENT_ONCONNECTIONネットワーク異常");
    EXPECT_EQ(Message(ERR_NODEVICEWITHMAC, 0), "：指定ＭＡＣアドレスのデバイスが存在しない。");
    EXPECT_EQ(Message(ERR_READOVERLENGTH, 0), "：未定義エラー");
    EXPECT_EQ(Message(ERR_COMMANDREFUSED, 0), "：未定義エラー");
    EXPECT_EQ(Message(ERR_TIMEOUT_ONREAD, 1), "network error: no reply in time");
    EXPECT_EQ(Message(ERR_COMMANDREFUSED, 1), "command refused by the board");
}

TEST(ResultTexts, SuccessHasANameOnlyOtherCodesAndLanguagesNothing) {
    EXPECT_EQ(Name(0), "TOLVEX_OK");
    EXPECT_EQ(Message(0, 0), "(-1005)");
    EXPECT_EQ(Message(0, 1), "(-1005)");
    for (int code : {-1, -16, -315, -2000, 1, 10001}) {
        EXPECT_EQ(Name(code), "(-1005)") << code;
        EXPECT_EQ(Message(code, 0), "(-1005)") << code;
        EXPECT_EQ(Message(code, 1), "(-1005)") << code;
    }
    for (int language : {-1, 2, 81}) EXPECT_EQ(Message(ERR_TIMEOUT_ONREAD, language), "(-1005)") << language;
}

TEST(ResultTexts, TheTextAndItsNulMustFit) {
    const std::string name = "ERR_TIMEOUT_ONREAD";
    const std::string panel = "：ERR_TIMEOUT_ONREAD              ネットワーク異常";  // UTF-8 bytes
    char text[128];
    const int exact = static_cast<int>(name.size()) + 1;
    EXPECT_EQ(Tvx_ResultName(ERR_TIMEOUT_ONREAD, text, exact), static_cast<int>(name.size()));
    EXPECT_EQ(Tvx_ResultName(ERR_TIMEOUT_ONREAD, text, exact - 1), ERR_ILLEGAL_INPUT_PARAMETER);
    const int panelExact = static_cast<int>(panel.size()) + 1;
    EXPECT_EQ(Tvx_ResultMessage(ERR_TIMEOUT_ONREAD, 0, text, panelExact), static_cast<int>(panel.size()));
    EXPECT_EQ(text, panel);
    EXPECT_EQ(Tvx_ResultMessage(ERR_TIMEOUT_ONREAD, 0, text, panelExact - 1), ERR_ILLEGAL_INPUT_PARAMETER);
    EXPECT_EQ(Tvx_ResultName(ERR_TIMEOUT_ONREAD, nullptr, 64), ERR_ILLEGAL_INPUT_PARAMETER);
    EXPECT_EQ(Tvx_ResultMessage(ERR_TIMEOUT_ONREAD, 1, nullptr, 64), ERR_ILLEGAL_INPUT_PARAMETER);
    EXPECT_EQ(Tvx_ResultName(ERR_TIMEOUT_ONREAD, text, 0), ERR_ILLEGAL_INPUT_PARAMETER);
    EXPECT_EQ(Tvx_ResultMessage(ERR_TIMEOUT_ONREAD, 1, text, -5), ERR_ILLEGAL_INPUT_PARAMETER);
}

}  // namespace
