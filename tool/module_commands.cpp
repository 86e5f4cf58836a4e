// The network module: find by MAC, assign an address, the pin exchange.
#include <cstdio>
#include <string>
#include <vector>

#include "escapes.h"
#include "output.h"
#include "texts.h"
#include "tolvex_ext.h"
#include "tool.h"

namespace tolvextool {
namespace {

const std::vector<OptionSpec> kNoOptions = {};
const std::vector<OptionSpec> kFindOptions = {{"--attempts", true}};
const std::vector<OptionSpec> kAssignOptions = {{"--bits", true}};

void PrintValueStatus(const Context &context, int value, int status) {
    if (context.json) {
        WriteOut("{\"value\":" + std::to_string(value) + ",\"status\":" + std::to_string(status) + "}\n");
    } else {
        WriteOut("value " + std::to_string(value) + "\nstatus " + std::to_string(status) + "\n");
    }
}

}  // namespace

int RunFind(Context &context, const std::vector<std::string> &args) {
    const ParsedArgs parsed = ParseOptions(args, kFindOptions);
    ExpectPositional(parsed, 1, 1, "find MAC [--attempts N]");
    const std::string mac = CheckMac(parsed.positional[0]);
    auto attemptsText = parsed.value("--attempts");
    const long attempts = attemptsText ? ParseInteger(*attemptsText, 1, 100, "--attempts") : 1;
    if (!OpenLibrary(context)) return kExitFailure;
    char address[32] = {};
    int result = ERR_NODEVICEWITHMAC;
    // The library sends one query per network; a query or an answer that
    // is lost is made up for by asking again.
    for (long attempt = 0; attempt < attempts && result == ERR_NODEVICEWITHMAC; ++attempt) {
        int length = sizeof address;
        result = En_Get_IPAddress(mac.c_str(), address, &length);
    }
    if (result != 0) return Fail(context, result);
    if (context.json)
        WriteOut("{\"mac\":\"" + mac + "\",\"ip\":\"" + std::string(address) + "\"}\n");
    else
        WriteOut(std::string(address) + "\n");
    return kExitOk;
}

int RunAssign(Context &context, const std::vector<std::string> &args) {
    const ParsedArgs parsed = ParseOptions(args, kAssignOptions);
    ExpectPositional(parsed, 2, 2, "assign MAC IP [--bits N]");
    const std::string mac = CheckMac(parsed.positional[0]);
    const std::string ip = CheckIpv4(parsed.positional[1]);
    auto bitsText = parsed.value("--bits");
    const int bits = bitsText ? static_cast<int>(ParseInteger(*bitsText, 0, 32, "--bits")) : 8;
    if (!OpenLibrary(context)) return kExitFailure;
    const int result = En_Set_IPAddress(mac.c_str(), ip.c_str(), bits);
    return result == 0 ? kExitOk : Fail(context, result);
}

int RunPins(Context &context, const std::vector<std::string> &args) {
    const ParsedArgs parsed = ParseOptions(args, kNoOptions);
    const char *usage = "pins ADDR out VALUE | pins ADDR inout VALUE | pins ADDR in | pins ADDR raw VALUE";
    ExpectPositional(parsed, 2, 3, usage);
    const std::string address = CheckAddress(parsed.positional[0]);
    const std::string &mode = parsed.positional[1];
    if (mode == "in") {
        ExpectPositional(parsed, 2, 2, usage);
        if (!OpenLibrary(context)) return kExitFailure;
        int value = 0, status = 0;
        const int result = Kv_Input(address.c_str(), &value, &status);
        if (result != 0) return Fail(context, result);
        PrintValueStatus(context, value, status);
        return kExitOk;
    }
    if (mode != "out" && mode != "inout" && mode != "raw") {
        throw UsageError(Text(TextId::SubcommandWrong, {"pins", Text(TextId::PinModes), mode}));
    }
    ExpectPositional(parsed, 3, 3, usage);
    const int value = static_cast<int>(ParseInteger(parsed.positional[2], 0, 127, Text(TextId::ThePinValue)));
    if (!OpenLibrary(context)) return kExitFailure;
    if (mode == "out") {
        const int result = Kv_Output(address.c_str(), value);
        return result == 0 ? kExitOk : Fail(context, result);
    }
    if (mode == "inout") {
        int readValue = 0, status = 0;
        const int result = Kv_InOut(address.c_str(), value, &readValue, &status);
        if (result != 0) return Fail(context, result);
        PrintValueStatus(context, readValue, status);
        return kExitOk;
    }
    unsigned char answer[85] = {};
    short length = 0;
    const int result = Gpio_InOuts(address.c_str(), value, answer, &length);
    std::string hex;
    for (int i = 0; i < length; ++i) {
        char pair[4];
        std::snprintf(pair, sizeof pair, "%02X", answer[i]);
        hex += pair;
    }
    if (result != 0) return Fail(context, result);
    if (context.json)
        WriteOut("{\"length\":" + std::to_string(length) + ",\"answer\":\"" + hex + "\"}\n");
    else
        WriteOut(hex + "\n");
    return kExitOk;
}

}  // namespace tolvextool
