// The table of texts: every text in both languages, the English ones in
// English, the placeholders filled; the English messages of the result codes.
#include <gtest/gtest.h>

#include <set>

#include "panel_texts.h"
#include "result_message.h"
#include "tolvex_codes.h"

using namespace veltrix::core;

namespace {

std::string Show(const Text &text) { return ToUtf8(text); }

// Japanese script: kana, CJK ideographs, full-width forms, the ideographic space and punctuation.
bool HasJapanese(const Text &text) {
    for (char16_t c : text)
        if ((c >= 0x3000 && c <= 0x30FF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xFF00 && c <= 0xFFEF)) return true;
    return false;
}

TEST(PanelTexts, EveryTextInBothLanguages) {
    // Only the language menu names itself, and Japanese, in Japanese.
    const std::set<TextKey> bilingual = {TextKey::MenuLanguage, TextKey::MenuJapanese};
    int count = 0;
#define CHECK_TEXT(key, ja, en)                                                            \
    {                                                                                      \
        ++count;                                                                           \
        EXPECT_EQ(Show(PanelText(TextKey::key, Language::Japanese)), Show(ja)) << #key;    \
        EXPECT_FALSE(PanelText(TextKey::key, Language::English).empty()) << #key;          \
        if (!bilingual.count(TextKey::key)) {                                              \
            EXPECT_FALSE(HasJapanese(PanelText(TextKey::key, Language::English))) << #key; \
        }                                                                                  \
    }
    VELTRIX_PANEL_TEXTS(CHECK_TEXT)
#undef CHECK_TEXT
    EXPECT_GT(count, 50);
    EXPECT_TRUE(PanelText(TextKey::None, Language::English).empty());
}

TEST(PanelTexts, Placeholders) {
    EXPECT_EQ(Show(FormatText(TextKey::Refused, Language::Japanese, {u"Ｐｏｒｔ２ 読み取り", u"コマンド送信"})),
              "（Ｐｏｒｔ２ 読み取り の実行中のため、コマンド送信 は受け付けません）");
    EXPECT_EQ(Show(FormatText(TextKey::Refused, Language::English, {u"Read Port 2", u"Send"})),
              "(Read Port 2 is running: Send refused)");
    EXPECT_EQ(Show(FormatText(TextKey::NotANumber, Language::English, {u"%2"})),
              "Output data \"%2\" is no number or out of range: nothing sent.");  // an argument is not read again
    EXPECT_EQ(Show(FormatText(TextKey::NoFunction, Language::Japanese, {u"x.dll"})),
              "ＤＬＬ（x.dll）に関数 %2 がないため呼び出せません");  // a missing argument stays as written
}

TEST(PanelTexts, LanguageCodes) {
    EXPECT_EQ(LanguageFromCode("ja"), Language::Japanese);
    EXPECT_EQ(LanguageFromCode("en"), Language::English);
    for (const char *code : {"", "EN", "de", "english", "ja_JP"}) EXPECT_FALSE(LanguageFromCode(code)) << code;
}

// Every code of the table has its English text, after its decimal value and
// name; a code outside the table is an undefined error.
TEST(ResultMessage, EnglishForEveryCode) {
    std::set<int> values;
#define CHECK_CODE(name, value, message)                                     \
    {                                                                        \
        values.insert(value);                                                \
        const Text text = ResultMessage(value, Language::English);           \
        const Text head = Decimal(value) + u" " + Ascii(#name) + u" ";       \
        EXPECT_EQ(Show(text.substr(0, head.size())), Show(head));            \
        EXPECT_GT(text.size(), head.size()) << #name;                        \
        EXPECT_EQ(Show(text).find("undefined"), std::string::npos) << #name; \
    }
    TOLVEX_RESULT_CODES(CHECK_CODE)
#undef CHECK_CODE
    EXPECT_EQ(values.size(), 48u);
    EXPECT_EQ(Show(ResultMessage(-301, Language::English)), "-301 ERR_TIMEOUT_ONREAD network error: no reply in time");
    EXPECT_EQ(Show(ResultMessage(-1008, Language::English)),
              "-1008 ERR_NODEVICEWITHMAC no device with the specified MAC address");
    EXPECT_EQ(Show(ResultMessage(-1009, Language::English)), "-1009 ERR_COMMANDREFUSED command refused by the board");
    for (int code : {-1, -2, -16, -2000, 0, 1})
        EXPECT_EQ(Show(ResultMessage(code, Language::English)), Show(Decimal(code) + u" undefined error")) << code;
}

}  // namespace
