// The panel's rules that need no widget, as tables of cases.
#include <gtest/gtest.h>

#include <set>

#include "code_page.h"
#include "panel_rules.h"
#include "result_message.h"
#include "tolvex_codes.h"

using namespace veltrix::core;

namespace {

// Checks the panel's text and number rules as plain functions, without a view or a library. The
// tests share no state, so they can run in any order. They are built as tables whose failing
// EXPECT names the row and lets the loop go on to the next one. Texts are compared through Show,
// which turns them into UTF-8 so that a mismatch is readable.
std::string Show(const Text &text) { return ToUtf8(text); }

TEST(MarkControlCharacters, Table) {
    struct Case {
        const char *name;
        Text reply, visible;
    };
    const Case cases[] = {
        {"CR LF at the end", u"ABC\r\n", u"ABC<D><A>"},
        {"second CR LF stays raw", u"1\r\n2\r\n", u"1<D><A>2\r\n"},
        {"EOT", u"OK\x04", u"OK<4>"},
        {"plain", u"255", u"255"},
        {"empty", u"", u""},
        {"NUL", Text(1, u'\0') + u"X", u"<0>X"},
        {"code 31", Text(1, char16_t(31)), u"<1F>"},
        {"DEL and space untouched", u"a \x7f", u"a \x7f"},
        // Codes are taken in ascending order: the LF is marked before the CR.
        {"order of codes", u"\r\n\n\r", u"<D><A>\n\r"},
        {"double-byte text", u"応答\r\n", u"応答<D><A>"},
    };
    for (const Case &c : cases) EXPECT_EQ(Show(MarkControlCharacters(c.reply)), Show(c.visible)) << c.name;
}

TEST(MarkControlCharacters, EveryControlCode) {
    Text all, expected;
    static const char kHex[] = "0123456789ABCDEF";
    for (int c = 0; c < 32; ++c) {
        all += char16_t(c);
        std::string mark = "<";
        // The high digit is written from 16 up: 10 becomes "<A>", while 31 has 31 >> 4 = 1 and 31
        // & 15 = 15 and becomes "<1F>".
        if (c >= 16) mark += kHex[c >> 4];
        mark += kHex[c & 15];
        expected += Ascii(mark + ">");
    }
    EXPECT_EQ(MarkControlCharacters(all), expected);
    // With the 32 codes given twice, the first copy is marked and the second comes back unchanged.
    EXPECT_EQ(MarkControlCharacters(all + all), expected + all);
}

TEST(TrimmedLogText, Table) {
    struct Case {
        size_t length, expectedLength;
    };
    for (const Case c : {Case{0, 0}, Case{9000, 9000}, Case{9001, 8002}, Case{20000, 19001}}) {
        Text text;
        for (size_t i = 0; i < c.length; ++i) text += char16_t(u'a' + i % 26);
        const Text trimmed = TrimmedLogText(text);
        EXPECT_EQ(trimmed.size(), c.expectedLength) << c.length;
        EXPECT_EQ(trimmed, text.substr(text.size() - c.expectedLength)) << c.length;
    }
}

TEST(ValueFromBoxText, Table) {
    using V = std::optional<std::int32_t>;
    const V none;
    struct Case {
        const char *name;
        Text text;
        V value;
    };
    const Case cases[] = {
        {"plain", u"170", 170},
        {"blanks and leading zeros", u" 007 ", 7},
        {"ideographic blanks", u"　12　", 12},
        {"tab", u"\t9", 9},
        {"negative", u"-5", -5},
        {"plus sign", u"+8", 8},
        {"no range check", u"300", 300},
        {"2.5 to even", u"2.5", 2},
        {"3.5 to even", u"3.5", 4},
        {"0.5 to even", u"0.5", 0},
        {"-2.5 to even", u"-2.5", -2},
        {"-3.5 to even", u"-3.5", -4},
        {"above half", u"2.50001", 3},
        {"below half", u"2.49999", 2},
        {"only fraction", u".6", 1},
        {"trailing point", u"5.", 5},
        {"int32 max", u"2147483647", 2147483647},
        {"int32 min", u"-2147483648", -2147483647 - 1},
        {"rounds to max", u"2147483646.5", 2147483646},
        {"min, half to even", u"-2147483648.5", -2147483647 - 1},
        {"rounds past max", u"2147483647.5", none},
        {"above max", u"2147483648", none},
        {"below min", u"-2147483649", none},
        {"huge", u"99999999999999999999999", none},
        {"empty", u"", none},
        {"blanks only", u"   ", none},
        {"letters", u"abc", none},
        {"trailing letters", u"12a", none},
        {"inner blank", u"1 2", none},
        {"lone point", u".", none},
        {"lone sign", u"-", none},
        {"exponent", u"1e3", none},
        {"hex", u"0x10", none},
        {"full-width digits", u"１２", none},
        {"two points", u"1.2.3", none},
    };
    for (const Case &c : cases) EXPECT_EQ(ValueFromBoxText(c.text), c.value) << c.name;
}

TEST(ResultMessage, WalksTheCodeList) {
    int withText = 0;
    std::set<int> values;
#define CHECK_CODE(name, value, message)                                                                          \
    {                                                                                                             \
        EXPECT_TRUE(values.insert(value).second) << #name " is listed twice";                                     \
        const Text expected = Decimal(value) + FromUtf8(*(message) ? (message) : TOLVEX_UNDEFINED_ERROR_MESSAGE); \
        EXPECT_EQ(Show(ResultMessage(value)), Show(expected));                                                    \
        if (*(message)) {                                                                                         \
            ++withText;                                                                                           \
            /* every named text: full-width colon, the name in a field of 32 */                                   \
            if ((value) != -1008) {                                                                               \
                const Text text = FromUtf8(message);                                                              \
                EXPECT_EQ(text.substr(0, 1 + sizeof(#name) - 1), u"：" + Ascii(#name)) << #name;                  \
                Text field = text.substr(1, 32);                                                                  \
                while (!field.empty() && field.back() == u' ') field.pop_back();                                  \
                EXPECT_EQ(field, Ascii(#name)) << #name;                                                          \
                EXPECT_TRUE(text.size() > 33 && text[33] != u' ') << #name;                                       \
            }                                                                                                     \
        }                                                                                                         \
    }
    TOLVEX_RESULT_CODES(CHECK_CODE)
#undef CHECK_CODE
    EXPECT_EQ(withText, 46);
}

TEST(ResultMessage, Texts) {
    struct Case {
        int code;
        Text text;
    };
    std::vector<Case> cases = {
        {-101, u"-101：ERR_TIMEOUT_ONCONNECTION        接続タイムアウト"},
        {-108, u"-108：ERR_UNEXPECTEDEVENT_ONCONNECTIONネットワーク異常"},
        {-1008, u"-1008：指定ＭＡＣアドレスのデバイスが存在しない。"},
        {-14, u"-14：ERR_NONETWORKINTERFACEONINFO    ネットワークアダプタがない"},
        {-1005, u"-1005：ERR_ILLEGAL_INPUT_PARAMETER     入力変数が異常"},
    };
    for (int code : {-314, -1009, -1, -2, -16, -2000, 1, 0, -2147483647 - 1})
        cases.push_back({code, Decimal(code) + u"：未定義エラー"});
    for (const Case &c : cases) EXPECT_EQ(Show(ResultMessage(c.code)), Show(c.text)) << c.code;
}

TEST(DecideMacKey, Table) {
    struct Case {
        const char *name;
        char16_t typed;
        MacKeyAction action;
        char16_t inserted;
    };
    const auto A = MacKeyAction::Accept, R = MacKeyAction::Refuse, S = MacKeyAction::Search;
    const Case cases[] = {
        {"a upper-cased", u'a', A, u'A'},
        {"f upper-cased", u'f', A, u'F'},
        {"A", u'A', A, u'A'},
        {"F", u'F', A, u'F'},
        {"0", u'0', A, u'0'},
        {"9", u'9', A, u'9'},
        {"hyphen", u'-', A, u'-'},
        {"backspace", 8, A, 8},
        {"Enter", 13, S, 0},
        {"g", u'g', R, 0},
        {"G", u'G', R, 0},
        {"colon", u':', R, 0},
        {"space", u' ', R, 0},
        {"Ctrl+V", 22, R, 0},
        {"full-width a", 0xFF41, R, 0},
        {"full-width hyphen", 0xFF0D, R, 0},
    };
    for (const Case &c : cases) {
        const MacKeyDecision decision = DecideMacKey(c.typed);
        EXPECT_EQ(decision.action, c.action) << c.name;
        if (decision.action == MacKeyAction::Accept) {
            EXPECT_EQ(decision.character, c.inserted) << c.name;
        }
    }
}

TEST(Delimiters, Table) {
    struct Case {
        int index;
        Text item, text;
        int replyByte;
    };
    const Case cases[] = {{0, u"CR(&H0D)", u"\r", 13},
                          {1, u"LF(&H0A)", u"\n", 10},
                          {2, u"CR + LF", u"\r\n", 10},  // the reply ends at the LF
                          {3, u"EOT(&H04)", Text(1, char16_t(4)), 4}};
    for (const Case &c : cases) {
        EXPECT_EQ(DelimiterItems().at(size_t(c.index)), c.item);
        const auto delimiter = DelimiterForIndex(c.index);
        ASSERT_TRUE(delimiter);
        EXPECT_EQ(delimiter->text, c.text) << c.index;
        EXPECT_EQ(int(delimiter->replyByte), c.replyByte) << c.index;
    }
    EXPECT_FALSE(DelimiterForIndex(-1));
    EXPECT_FALSE(DelimiterForIndex(4));
}

TEST(CommandTexts, Table) {
    const std::pair<Text, const char *> cases[] = {
        {ByteOutputCommand(1, 170), ":OUTPUT BYTE1,170"},
        {ByteOutputCommand(0, -5), ":OUTPUT BYTE0,-5"},
        {WordOutputCommand(65535), ":OUTPUT WORD0,65535"},
        {BitOutputCommand(u"BIT13", 1), ":OUT BIT13,1"},
        {BitOutputCommand(u"BIT13", 0), ":OUT BIT13,0"},
        {ByteOutputQuery(1), ":OUTPUT? BYTE1"},
        {WordOutputQuery(), ":OUTPUT? WORD0"},
        {BitOutputQuery(u"BIT07"), ":OUT? BIT07"},
        {ByteInputQuery(1), ":INPUT? BYTE1"},
        {WordInputQuery(), ":INPUT? WORD0"},
    };
    for (const auto &c : cases) EXPECT_EQ(Show(c.first), c.second);
}

TEST(StartUpLists, Items) {
    // The last digit runs from 0 to 7, so BIT07 is followed by BIT10. List index 11 is therefore
    // BIT13, not BIT11.
    const std::vector<Text> bits = {u"BIT00", u"BIT01", u"BIT02", u"BIT03", u"BIT04", u"BIT05",
                                    u"BIT06", u"BIT07", u"BIT10", u"BIT11", u"BIT12", u"BIT13",
                                    u"BIT14", u"BIT15", u"BIT16", u"BIT17"};
    EXPECT_EQ(BitItems(), bits);
    EXPECT_EQ(BitStateItems(), (std::vector<Text>{u"OFF", u"ON"}));
    EXPECT_EQ(PortNumberItems(), (std::vector<Text>{u"10001", u"14001"}));
    EXPECT_EQ(PortFromItemText(u"14001"), 14001);
    // A text that is no number gives port 0 instead of an error.
    EXPECT_EQ(PortFromItemText(u"x"), 0);
}

TEST(QueryRule, Table) {
    // An ASCII question mark anywhere makes a query, not just at the end, as ":OUT? BIT07" shows.
    // The full-width one does not count. The answer decides whether the console waits for a reply.
    const std::pair<Text, bool> cases[] = {{u"*IDN?", true},
                                           {u":OUT? BIT07", true},
                                           {u":OUTPUT BYTE0,5", false},
                                           {u"＊ＩＤＮ？", false},
                                           {u"", false}};
    for (const auto &c : cases) EXPECT_EQ(IsQueryCommand(c.first), c.second) << Show(c.first);
}

// In the plain C locale (as here) the system text is UTF-8; bytes that are no
// text of it come back as U+FFFD, and a buffer is cut at its capacity.
TEST(CodePage, RoundTripAndBounds) {
    EXPECT_EQ(ToSystemCodePage(u"＊ＩＤＮ？\n"), "\xEF\xBC\x8A\xEF\xBC\xA9\xEF\xBC\xA4\xEF\xBC\xAE\xEF\xBC\x9F\n");
    EXPECT_EQ(ToSystemCodePage(u""), "");
    EXPECT_EQ(FromSystemCodePage("255\r\n", 5), u"255\r\n");
    EXPECT_EQ(FromSystemCodePage("A\xFF"
                                 "B",
                                 3),
              u"A\xFFFD"
              "B");
    const char buffer[4] = {'a', 'b', 'c', 'd'};
    EXPECT_EQ(BufferText(buffer, 1000, 4), u"abcd");
    EXPECT_EQ(BufferText(buffer, 2, 4), u"ab");
    EXPECT_EQ(BufferText(buffer, -1, 4), u"");
}

}  // namespace
