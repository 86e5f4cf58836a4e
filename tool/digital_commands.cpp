// Digital I/O: the ports, word and bits through the board's text commands,
// the single-letter output and input state, and the firmware version.
#include <string>
#include <vector>

#include "escapes.h"
#include "output.h"
#include "text_commands.h"
#include "texts.h"
#include "tolvex_ext.h"

namespace tolvextool {
namespace {

const std::vector<OptionSpec> kTextOptions = {{"--delimiter", true}};
const std::vector<OptionSpec> kNoOptions = {};

// One write (no reply) or one query (reply printed without its line end).
int TextCommand(Context &context, const std::string &address, const std::string &command, bool query,
                const Delimiter &delimiter, const std::string &jsonKey) {
    if (!OpenLibrary(context)) return kExitFailure;
    if (!query) {
        const int result = SendText(address, command, delimiter);
        return result == 0 ? kExitOk : Fail(context, result);
    }
    std::string reply;
    const int result = QueryText(address, command, delimiter, kDefaultReplyMax, &reply);
    if (result != 0) return Fail(context, result);
    const std::string value = WithoutLineEnd(reply, delimiter.replyByte);
    if (context.json) {
        WriteOut("{" + jsonKey + ",\"reply\":" + JsonBytes(value) + "}\n");
    } else {
        WriteRaw(stdout, value);
        WriteOut("\n");
    }
    return kExitOk;
}

void PrintByte(const Context &context, const char *key, int value) {
    if (context.json)
        WriteOut(std::string("{\"") + key + "\":" + std::to_string(value) + "}\n");
    else
        WriteOut(std::to_string(value) + "\n");
}

}  // namespace

int RunPort(Context &context, const std::vector<std::string> &args) {
    const ParsedArgs parsed = ParseOptions(args, kTextOptions);
    const char *usage = "port ADDR PORT [VALUE]";
    ExpectPositional(parsed, 2, 3, usage);
    const std::string address = CheckAddress(parsed.positional[0]);
    const int port = static_cast<int>(ParseInteger(parsed.positional[1], 0, 3, Text(TextId::ThePort)));
    const Delimiter delimiter = DelimiterOption(parsed);
    const std::string key = "\"port\":" + std::to_string(port);
    if (parsed.positional.size() == 3) {
        if (port >= 2) throw UsageError(Text(TextId::PortsAreInputs));
        const long value = ParseInteger(parsed.positional[2], 0, 255, Text(TextId::ThePortValue));
        return TextCommand(context, address, ":OUTPUT BYTE" + std::to_string(port) + "," + std::to_string(value),
                           false, delimiter, key);
    }
    const std::string command =
        port < 2 ? ":OUTPUT? BYTE" + std::to_string(port) : ":INPUT? BYTE" + std::to_string(port - 2);
    return TextCommand(context, address, command, true, delimiter, key);
}

int RunWord(Context &context, const std::vector<std::string> &args) {
    const ParsedArgs parsed = ParseOptions(args, kTextOptions);
    const char *usage = "word ADDR out [VALUE] | word ADDR in";
    ExpectPositional(parsed, 2, 3, usage);
    const std::string address = CheckAddress(parsed.positional[0]);
    const std::string &side = parsed.positional[1];
    const Delimiter delimiter = DelimiterOption(parsed);
    if (side == "in") {
        ExpectPositional(parsed, 2, 2, usage);
        return TextCommand(context, address, ":INPUT? WORD0", true, delimiter, "\"word\":\"in\"");
    }
    if (side != "out") throw UsageError(Text(TextId::SubcommandWrong, {"word", Text(TextId::WordSides), side}));
    if (parsed.positional.size() == 3) {
        const long value = ParseInteger(parsed.positional[2], 0, 65535, Text(TextId::TheWordValue));
        return TextCommand(context, address, ":OUTPUT WORD0," + std::to_string(value), false, delimiter, "");
    }
    return TextCommand(context, address, ":OUTPUT? WORD0", true, delimiter, "\"word\":\"out\"");
}

int RunBit(Context &context, const std::vector<std::string> &args) {
    const ParsedArgs parsed = ParseOptions(args, kTextOptions);
    ExpectPositional(parsed, 2, 3, "bit ADDR BITpn [0|1]");
    const std::string address = CheckAddress(parsed.positional[0]);
    const std::string &bit = parsed.positional[1];
    if (bit.size() != 5 || bit.compare(0, 3, "BIT") != 0 || (bit[3] != '0' && bit[3] != '1') || bit[4] < '0' ||
        bit[4] > '7') {
        throw UsageError(Text(TextId::BadBit, {bit}));
    }
    const Delimiter delimiter = DelimiterOption(parsed);
    if (parsed.positional.size() == 3) {
        const long state = ParseInteger(parsed.positional[2], 0, 1, Text(TextId::TheBitState));
        return TextCommand(context, address, ":OUT " + bit + "," + std::to_string(state), false, delimiter, "");
    }
    return TextCommand(context, address, ":OUT? " + bit, true, delimiter, "\"bit\":\"" + bit + "\"");
}

int RunDo(Context &context, const std::vector<std::string> &args) {
    const ParsedArgs parsed = ParseOptions(args, kNoOptions);
    ExpectPositional(parsed, 1, 2, "do ADDR [0|1]");
    const std::string address = CheckAddress(parsed.positional[0]);
    if (parsed.positional.size() == 2) {
        const int value = static_cast<int>(ParseInteger(parsed.positional[1], 0, 1, Text(TextId::TheOutputValue)));
        if (!OpenLibrary(context)) return kExitFailure;
        const int result = Kv_IO_Set_Do(address.c_str(), value);
        return result == 0 ? kExitOk : Fail(context, result);
    }
    if (!OpenLibrary(context)) return kExitFailure;
    const int state = Kv_IO_Get_Do(address.c_str());
    if (state < 0) return Fail(context, state);
    PrintByte(context, "output", state);
    return kExitOk;
}

int RunDi(Context &context, const std::vector<std::string> &args) {
    const ParsedArgs parsed = ParseOptions(args, kNoOptions);
    ExpectPositional(parsed, 1, 1, "di ADDR");
    const std::string address = CheckAddress(parsed.positional[0]);
    if (!OpenLibrary(context)) return kExitFailure;
    const int state = Kv_IO_Get_Di(address.c_str());
    if (state < 0) return Fail(context, state);
    PrintByte(context, "input", state);
    return kExitOk;
}

int RunFirmware(Context &context, const std::vector<std::string> &args) {
    const ParsedArgs parsed = ParseOptions(args, kNoOptions);
    ExpectPositional(parsed, 1, 1, "firmware ADDR");
    const std::string address = CheckAddress(parsed.positional[0]);
    if (!OpenLibrary(context)) return kExitFailure;
    char text[32] = {};
    const int result = Kv_Get_Firm_Version(address.c_str(), text, sizeof text);
    if (result != 0) return Fail(context, result);
    const std::string version(text);
    if (context.json)
        WriteOut("{\"firmware\":" + JsonBytes(version) + "}\n");
    else {
        WriteRaw(stdout, version);
        WriteOut("\n");
    }
    return kExitOk;
}

}  // namespace tolvextool
