// Command-line parsing: options of a subcommand, and the checks of every
// value a user gives (addresses, MACs, channels, numbers, durations), each
// failing with a UsageError before anything is sent.
#ifndef TOLVEX_TOOL_ARGUMENTS_H
#define TOLVEX_TOOL_ARGUMENTS_H

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tolvextool {

struct OptionSpec {
    const char *name;  // "--every"
    bool takesValue;
};

struct ParsedArgs {
    std::vector<std::string> positional;
    std::map<std::string, std::string> options;  // flags map to ""

    bool has(const std::string &name) const { return options.count(name) != 0; }
    std::optional<std::string> value(const std::string &name) const;
};

// Splits args into options of `specs` and positional arguments ("--" ends
// the options; "-" alone and negative numbers are positional). An unknown
// option, a missing value or a repeated option is a usage error.
ParsedArgs ParseOptions(const std::vector<std::string> &args, const std::vector<OptionSpec> &specs);
// Exactly `low` to `high` positional arguments, else a usage error.
void ExpectPositional(const ParsedArgs &parsed, size_t low, size_t high, const char *usage);

// Decimal (or 0x hexadecimal) integer in [low, high]; `what` names it in the
// message (an option, or a text of the table such as TextId::ThePort).
long ParseInteger(const std::string &text, long low, long high, const std::string &what);
// A duration: digits with ms, s, m or h (bare digits: milliseconds). In ms, >= 1.
long long ParseDuration(const std::string &text, const std::string &what);
// A device address as the library's board exports take it (Tvx_CheckAddress):
// 1 to 16 characters of 0-9, A-F and ".", a dotted address or a host name
// that resolves.
std::string CheckAddress(const std::string &text);
// A MAC address as the library takes it (Tvx_ParseMac): six upper-case
// hexadecimal pairs joined by five "-" or five ":".
std::string CheckMac(const std::string &text);
// A dotted IPv4 address of four decimal parts 0-255.
std::string CheckIpv4(const std::string &text);
// Channels "1-8", "1,3,5", "2-4,7": sorted, each once, in [1, highest].
std::vector<int> ParseChannels(const std::string &text, int highest);

struct Delimiter {
    std::string text;         // appended to the command
    unsigned char replyByte;  // ends the reply
};
// lf, cr, crlf or eot, as the panel's delimiter list maps them.
Delimiter ParseDelimiter(const std::string &name);

}  // namespace tolvextool

#endif
