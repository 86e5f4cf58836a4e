// The tool's table of texts: every row in both languages with the same
// values put in, and the rule that picks the language from a locale name.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "language.h"
#include "texts.h"

namespace {

using tolvextool::Language;
using tolvextool::TextId;

const TextId kIds[] = {
#define TOLVEX_TOOL_TEXT_ID(name, english, japanese) TextId::name,
    TOLVEX_TOOL_TEXTS(TOLVEX_TOOL_TEXT_ID)
#undef TOLVEX_TOOL_TEXT_ID
};

std::set<std::string> Placeholders(const std::string &text) {
    std::set<std::string> found;
    for (size_t i = 0; i + 2 < text.size(); ++i) {
        if (text[i] == '{' && text[i + 2] == '}') found.insert(text.substr(i, 3));
    }
    return found;
}

TEST(ToolTexts, EveryRowInBothLanguagesWithTheSameValues) {
    for (TextId id : kIds) {
        const std::string english = tolvextool::TableText(id, Language::English);
        const std::string japanese = tolvextool::TableText(id, Language::Japanese);
        SCOPED_TRACE(english);
        EXPECT_FALSE(english.empty());
        EXPECT_FALSE(japanese.empty());
        for (char c : english) EXPECT_TRUE(c >= 0x20 && c < 0x7F);
        const std::set<std::string> values = Placeholders(english);
        EXPECT_EQ(Placeholders(japanese), values);
        // {1} .. {n}, none left out.
        int n = 0;
        for (const std::string &value : values) EXPECT_EQ(value, "{" + std::to_string(++n) + "}");
    }
}

TEST(ToolTexts, ValuesGoWhereEachLanguagePutsThem) {
    tolvextool::SetLanguage(Language::English);
    EXPECT_EQ(tolvextool::Text(TextId::NotAWholeNumber, {"--port", "1", "65535", "x"}),
              "--port must be a whole number from 1 to 65535, not \"x\"");
    tolvextool::SetLanguage(Language::Japanese);
    EXPECT_EQ(tolvextool::Text(TextId::NotAWholeNumber, {"--port", "1", "65535", "x"}),
              "--port: 1 から 65535 までの整数で指定してください（\"x\" は不可）");
    EXPECT_EQ(tolvextool::Text(TextId::ScanSummaryOverflow, {"4096", "3"}),
              "モジュール 4096 台、ほかに一覧に入らなかったもの 3 台");
    tolvextool::SetLanguage(Language::English);
}

TEST(ToolTexts, JapaneseForLocalesOfJapaneseOnly) {
    for (const char *name : {"ja", "ja_JP", "ja_JP.UTF-8", "ja_JP.eucJP", "ja_JP.SJIS", "japanese"}) {
        EXPECT_EQ(tolvextool::LanguageOfLocale(name), Language::Japanese) << name;
    }
    for (const char *name : {"", "C", "POSIX", "C.UTF-8", "en_US.UTF-8", "de_DE@euro", "zh_CN.GB18030", "JA_JP"}) {
        EXPECT_EQ(tolvextool::LanguageOfLocale(name), Language::English) << name;
    }
    EXPECT_EQ(tolvextool::ParseLanguage("ja"), Language::Japanese);
    EXPECT_EQ(tolvextool::ParseLanguage("en"), Language::English);
    EXPECT_FALSE(tolvextool::ParseLanguage("jp"));
    EXPECT_FALSE(tolvextool::ParseLanguage(""));
}

}  // namespace
