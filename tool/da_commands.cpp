// DA board: set and read back one output or all four.
#include <string>
#include <vector>

#include "output.h"
#include "texts.h"
#include "tolvex_ext.h"
#include "tool.h"

namespace tolvextool {
namespace {

constexpr int kDaChannels = 4;
const std::vector<OptionSpec> kNoOptions = {};

int ParseDaValue(const std::string &text) {
    return static_cast<int>(ParseInteger(text, -2048, 4095, Text(TextId::ADaValue)));
}

int RunSet(Context &context, const std::vector<std::string> &args) {
    const ParsedArgs parsed = ParseOptions(args, kNoOptions);
    const char *usage = "da set ADDR CHANNEL VALUE | da set ADDR all V1 [V2 [V3 [V4]]]";
    ExpectPositional(parsed, 3, 6, usage);
    const std::string address = CheckAddress(parsed.positional[0]);
    if (parsed.positional[1] == "all") {
        short values[kDaChannels] = {0, 0, 0, 0};
        const int count = static_cast<int>(parsed.positional.size()) - 2;
        for (int i = 0; i < count; ++i) values[i] = static_cast<short>(ParseDaValue(parsed.positional[2 + i]));
        if (!OpenLibrary(context)) return kExitFailure;
        const int result = Kv_Delo_DA_Set_MultiChannel(address.c_str(), count, values);
        return result == 0 ? kExitOk : Fail(context, result);
    }
    ExpectPositional(parsed, 3, 3, usage);
    const int channel = static_cast<int>(ParseInteger(parsed.positional[1], 1, kDaChannels, Text(TextId::TheDaChannel)));
    const int value = ParseDaValue(parsed.positional[2]);
    if (!OpenLibrary(context)) return kExitFailure;
    const int result = Kv_Delo_DA_Set(address.c_str(), channel, value);
    return result == 0 ? kExitOk : Fail(context, result);
}

int RunGet(Context &context, const std::vector<std::string> &args) {
    const ParsedArgs parsed = ParseOptions(args, kNoOptions);
    ExpectPositional(parsed, 1, 2, "da get ADDR [CHANNEL]");
    const std::string address = CheckAddress(parsed.positional[0]);
    int channel = 0;
    if (parsed.positional.size() == 2 && parsed.positional[1] != "all") {
        channel = static_cast<int>(ParseInteger(parsed.positional[1], 1, kDaChannels, Text(TextId::TheDaChannel)));
    }
    if (!OpenLibrary(context)) return kExitFailure;
    unsigned short codes[kDaChannels] = {};
    int first = 1, last = kDaChannels;
    int result;
    if (channel != 0) {
        result = Kv_Delo_DA_Get(address.c_str(), channel, &codes[channel - 1]);
        first = last = channel;
    } else {
        result = Kv_Delo_DA_Get_MultiChannel(address.c_str(), kDaChannels, codes);
    }
    if (result != 0) return Fail(context, result);
    std::string text;
    for (int c = first; c <= last; ++c) {
        if (context.json) {
            text += std::string(text.empty() ? "{" : ",") + "\"ch" + std::to_string(c) + "\":" +
                    std::to_string(codes[c - 1]);
        } else {
            text += std::to_string(c) + " " + std::to_string(codes[c - 1]) + "\n";
        }
    }
    WriteOut(context.json ? text + "}\n" : text);
    return kExitOk;
}

int RunOffsetBinary(Context &context, const std::vector<std::string> &args) {
    const ParsedArgs parsed = ParseOptions(args, kNoOptions);
    ExpectPositional(parsed, 2, 2, "da offset-binary ADDR 0|1");
    const std::string address = CheckAddress(parsed.positional[0]);
    const int value = static_cast<int>(ParseInteger(parsed.positional[1], 0, 1, Text(TextId::TheOffsetBinarySetting)));
    if (!OpenLibrary(context)) return kExitFailure;
    // Kv_Delo_DA_Set_OffsetBinary is this same function; the static library
    // knows it under this name only on Windows.
    const int result = Kv_Ranu_AD_Set_OffsetBinary(address.c_str(), value);
    return result == 0 ? kExitOk : Fail(context, result);
}

}  // namespace

int RunDa(Context &context, const std::vector<std::string> &args) {
    if (args.empty()) throw UsageError(Text(TextId::SubcommandMissing, {"da", Text(TextId::DaSubcommands)}));
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    if (args[0] == "set") return RunSet(context, rest);
    if (args[0] == "get") return RunGet(context, rest);
    if (args[0] == "offset-binary") return RunOffsetBinary(context, rest);
    throw UsageError(Text(TextId::SubcommandWrong, {"da", Text(TextId::DaSubcommands), args[0]}));
}

}  // namespace tolvextool
