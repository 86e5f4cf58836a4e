#include "panel_rules.h"

namespace veltrix::core {

std::vector<Text> DelimiterItems() { return {u"CR(&H0D)", u"LF(&H0A)", u"CR + LF", u"EOT(&H04)"}; }

std::optional<Delimiter> DelimiterForIndex(int index) {
    switch (index) {
        case 0: return Delimiter{u"\r", 13};
        case 1: return Delimiter{u"\n", 10};
        case 2: return Delimiter{u"\r\n", 10};  // the reply ends at its LF
        case 3: return Delimiter{Text(1, char16_t(4)), 4};
        default: return std::nullopt;
    }
}

std::vector<Text> BitItems() {
    std::vector<Text> items;
    for (int byte = 0; byte < 2; ++byte)
        for (int bit = 0; bit < 8; ++bit) items.push_back(u"BIT" + Decimal(byte) + Decimal(bit));
    return items;
}

std::vector<Text> BitStateItems() { return {u"OFF", u"ON"}; }

std::vector<Text> PortNumberItems() { return {u"10001", u"14001"}; }

Text ByteOutputCommand(int port, std::int32_t value) {
    return u":OUTPUT BYTE" + Decimal(port) + u"," + Decimal(value);
}

Text WordOutputCommand(std::int32_t value) { return u":OUTPUT WORD0," + Decimal(value); }

Text BitOutputCommand(const Text &bitItem, int stateIndex) {
    return u":OUT " + bitItem + u"," + Decimal(stateIndex);
}

Text ByteOutputQuery(int port) { return u":OUTPUT? BYTE" + Decimal(port); }

Text WordOutputQuery() { return u":OUTPUT? WORD0"; }

Text BitOutputQuery(const Text &bitItem) { return u":OUT? " + bitItem; }

Text ByteInputQuery(int port) { return u":INPUT? BYTE" + Decimal(port); }

Text WordInputQuery() { return u":INPUT? WORD0"; }

bool IsQueryCommand(const Text &command) { return command.find(u'?') != Text::npos; }

namespace {

bool IsAsciiDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// Blanks around a value: ASCII white space and the Unicode spaces (the
// ideographic space of a Japanese keyboard included).
bool IsBlank(char16_t c) {
    return (c >= 9 && c <= 13) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

Text Trimmed(const Text &text) {
    size_t begin = 0, end = text.size();
    while (begin < end && IsBlank(text[begin])) ++begin;
    while (end > begin && IsBlank(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

}  // namespace

std::optional<std::int32_t> ValueFromBoxText(const Text &text) {
    const Text s = Trimmed(text);
    size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) {
        negative = s[i] == u'-';
        ++i;
    }

    // Integer part, kept exact while it can still be in range.
    constexpr std::uint64_t kCap = std::uint64_t(1) << 32;
    std::uint64_t magnitude = 0;
    int digits = 0;
    for (; i < s.size() && IsAsciiDigit(s[i]); ++i, ++digits) {
        magnitude = magnitude * 10 + std::uint64_t(s[i] - u'0');
        if (magnitude > kCap) magnitude = kCap;  // out of range whatever follows
    }

    // Fraction: only its first digit and whether anything nonzero follows matter.
    int firstFraction = -1;
    bool restNonZero = false;
    if (i < s.size() && s[i] == u'.') {
        ++i;
        for (; i < s.size() && IsAsciiDigit(s[i]); ++i, ++digits) {
            const int d = s[i] - u'0';
            if (firstFraction < 0)
                firstFraction = d;
            else if (d != 0)
                restNonZero = true;
        }
    }
    if (i != s.size() || digits == 0) return std::nullopt;

    if (firstFraction > 5 || (firstFraction == 5 && (restNonZero || (magnitude & 1)))) ++magnitude;

    const std::uint64_t limit = negative ? std::uint64_t(2147483648u) : std::uint64_t(2147483647u);
    if (magnitude > limit) return std::nullopt;
    const std::int64_t value = negative ? -std::int64_t(magnitude) : std::int64_t(magnitude);
    return std::int32_t(value);
}

int PortFromItemText(const Text &text) {
    long long value = 0;
    if (text.empty() || text.size() > 9) return 0;
    for (char16_t c : text) {
        if (!IsAsciiDigit(c)) return 0;
        value = value * 10 + (c - u'0');
    }
    return int(value);
}

Text TrimmedLogText(const Text &text) {
    if (text.size() > kLogLimit) return text.substr(kLogCut);
    return text;
}

Text MarkControlCharacters(const Text &reply) {
    static const char16_t kHex[] = u"0123456789ABCDEF";
    Text text = reply;
    for (char16_t code = 0; code < 32; ++code) {
        const size_t p = text.find(code);
        if (p == Text::npos) continue;
        Text mark = u"<";
        if (code >= 16) mark += kHex[code >> 4];
        mark += kHex[code & 15];
        mark += u'>';
        text.replace(p, 1, mark);
    }
    return text;
}

MacKeyDecision DecideMacKey(char16_t typed) {
    const char16_t c = (typed >= u'a' && typed <= u'z') ? char16_t(typed - u'a' + u'A') : typed;
    if (c == 13) return {MacKeyAction::Search, c};
    const bool accepted = (c >= u'A' && c <= u'F') || IsAsciiDigit(c) || c == u'-' || c == 8;
    return {accepted ? MacKeyAction::Accept : MacKeyAction::Refuse, c};
}

}  // namespace veltrix::core
