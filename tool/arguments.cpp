#include "arguments.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "texts.h"
#include "tolvex_ext.h"
#include "usage_error.h"

namespace tolvextool {
namespace {

bool IsOptionLike(const std::string &arg) {
    if (arg.size() < 2 || arg[0] != '-') return false;
    if (arg[1] >= '0' && arg[1] <= '9') return false;  // a negative number
    return true;
}

bool AllDigits(const std::string &text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

std::optional<std::string> ParsedArgs::value(const std::string &name) const {
    auto found = options.find(name);
    if (found == options.end()) return std::nullopt;
    return found->second;
}

ParsedArgs ParseOptions(const std::vector<std::string> &args, const std::vector<OptionSpec> &specs) {
    ParsedArgs parsed;
    bool optionsEnded = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string &arg = args[i];
        if (optionsEnded || !IsOptionLike(arg)) {
            parsed.positional.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        std::string name = arg;
        std::optional<std::string> inlineValue;
        const size_t equals = arg.find('=');
        if (equals != std::string::npos) {
            name = arg.substr(0, equals);
            inlineValue = arg.substr(equals + 1);
        }
        auto known = std::find_if(specs.begin(), specs.end(), [&](const OptionSpec &s) { return name == s.name; });
        if (known == specs.end()) throw UsageError(Text(TextId::UnknownOption, {name}));
        if (parsed.has(name)) throw UsageError(Text(TextId::OptionGivenTwice, {name}));
        if (!known->takesValue) {
            if (inlineValue) throw UsageError(Text(TextId::OptionTakesNoValue, {name}));
            parsed.options[name] = "";
        } else if (inlineValue) {
            parsed.options[name] = *inlineValue;
        } else {
            if (i + 1 >= args.size()) throw UsageError(Text(TextId::OptionNeedsValue, {name}));
            parsed.options[name] = args[++i];
        }
    }
    return parsed;
}

void ExpectPositional(const ParsedArgs &parsed, size_t low, size_t high, const char *usage) {
    const size_t n = parsed.positional.size();
    if (n < low) throw UsageError(Text(TextId::MissingArguments, {usage}));
    if (n > high) throw UsageError(Text(TextId::UnexpectedArgument, {parsed.positional[high], usage}));
}

long ParseInteger(const std::string &text, long low, long high, const std::string &what) {
    const std::string bad = Text(TextId::NotAWholeNumber, {what, std::to_string(low), std::to_string(high), text});
    if (text.empty()) throw UsageError(bad);
    size_t start = (text[0] == '-' || text[0] == '+') ? 1 : 0;
    int base = 10;
    if (text.size() > start + 2 && text[start] == '0' && (text[start + 1] == 'x' || text[start + 1] == 'X')) {
        base = 16;
    }
    if (start >= text.size()) throw UsageError(bad);
    for (size_t i = start + (base == 16 ? 2 : 0); i < text.size(); ++i) {
        const char c = text[i];
        const bool digit = (c >= '0' && c <= '9') ||
                           (base == 16 && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')));
        if (!digit) throw UsageError(bad);
    }
    errno = 0;
    char *end = nullptr;
    const long long value = std::strtoll(text.c_str(), &end, base);
    if (errno != 0 || *end != '\0' || value < low || value > high) throw UsageError(bad);
    return static_cast<long>(value);
}

long long ParseDuration(const std::string &text, const std::string &what) {
    const std::string bad = Text(TextId::NotADuration, {what, text});
    size_t digits = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
    if (digits == 0 || digits > 12) throw UsageError(bad);
    const long long number = std::stoll(text.substr(0, digits));
    const std::string unit = text.substr(digits);
    long long factor = 0;
    if (unit.empty() || unit == "ms")
        factor = 1;
    else if (unit == "s")
        factor = 1000;
    else if (unit == "m")
        factor = 60 * 1000;
    else if (unit == "h")
        factor = 3600 * 1000;
    else
        throw UsageError(bad);
    const long long ms = number * factor;
    if (ms < 1 || ms > 366LL * 24 * 3600 * 1000) throw UsageError(bad);
    return ms;
}

std::string CheckAddress(const std::string &text) {
    if (Tvx_CheckAddress(text.c_str()) != 0) {
        throw UsageError(Text(TextId::NotADeviceAddress, {text}));
    }
    return text;
}

std::string CheckIpv4(const std::string &text) {
    const std::string bad = Text(TextId::NotAnIpAddress, {text});
    size_t start = 0;
    for (int part = 0; part < 4; ++part) {
        const size_t dot = text.find('.', start);
        if ((part < 3) == (dot == std::string::npos)) throw UsageError(bad);
        const std::string piece = text.substr(start, part < 3 ? dot - start : std::string::npos);
        if (!AllDigits(piece) || piece.size() > 3 || std::stoi(piece) > 255) throw UsageError(bad);
        start = dot + 1;
    }
    return text;
}

std::string CheckMac(const std::string &text) {
    unsigned char mac[6];
    if (text.size() > 64 || Tvx_ParseMac(text.c_str(), mac) != 0) {
        throw UsageError(Text(TextId::NotAMacAddress, {text}));
    }
    return text;
}

std::vector<int> ParseChannels(const std::string &text, int highest) {
    const std::string bad = Text(TextId::BadChannels, {std::to_string(highest), text});
    std::vector<int> channels;
    size_t start = 0;
    while (start <= text.size()) {
        size_t comma = text.find(',', start);
        if (comma == std::string::npos) comma = text.size();
        const std::string item = text.substr(start, comma - start);
        const size_t dash = item.find('-');
        const std::string first = item.substr(0, dash);
        const std::string last = dash == std::string::npos ? first : item.substr(dash + 1);
        if (!AllDigits(first) || !AllDigits(last) || first.size() > 2 || last.size() > 2) throw UsageError(bad);
        const int from = std::stoi(first);
        const int to = std::stoi(last);
        if (from < 1 || to > highest || from > to) throw UsageError(bad);
        for (int c = from; c <= to; ++c) {
            if (std::find(channels.begin(), channels.end(), c) != channels.end()) {
                throw UsageError(Text(TextId::ChannelTwice, {std::to_string(c), text}));
            }
            channels.push_back(c);
        }
        start = comma + 1;
    }
    std::sort(channels.begin(), channels.end());
    return channels;
}

Delimiter ParseDelimiter(const std::string &name) {
    if (name == "lf") return {"\n", 10};
    if (name == "cr") return {"\r", 13};
    if (name == "crlf") return {"\r\n", 10};  // the reply ends at its LF
    if (name == "eot") return {"\x04", 4};
    throw UsageError(Text(TextId::BadDelimiter, {name}));
}

}  // namespace tolvextool
