// AD board: settings, the status, one reading; "ad log" lives in ad_log.cpp.
#include <cstdio>
#include <string>
#include <vector>

#include "ad_values.h"
#include "output.h"
#include "texts.h"
#include "tolvex_ext.h"

namespace tolvextool {
namespace {

const std::vector<OptionSpec> kSetOptions = {{"--offset-binary", true}, {"--range", true}, {"--scan-speed", true}, {"--interval", true}, {"--samples", true}, {"--cyclic", true}};
const std::vector<OptionSpec> kReadOptions = {{"--raw", false}, {"--range", true}};
const std::vector<OptionSpec> kNoOptions = {};

int RunSettings(Context &context, const std::vector<std::string> &args) {
    const ParsedArgs parsed = ParseOptions(args, kNoOptions);
    ExpectPositional(parsed, 1, 1, "ad settings ADDR");
    const std::string address = CheckAddress(parsed.positional[0]);
    if (!OpenLibrary(context)) return kExitFailure;
    int status[4];
    int result = Tvx_AdStatus(address.c_str(), status);
    if (result != 0) return Fail(context, result);
    unsigned short first = 0, second = 0;
    result = Kv_Ranu_AD_Get_Cyclic(address.c_str(), &first, &second);
    if (result != 0) return Fail(context, result);
    if (context.json) {
        WriteOut("{\"offsetBinary\":" + std::to_string(status[0]) + ",\"scanSpeed\":" + std::to_string(status[1]) +
                 ",\"timingFactor\":" + std::to_string(status[2]) + ",\"samples\":" + std::to_string(status[3]) +
                 ",\"cyclic\":[" + std::to_string(first) + "," + std::to_string(second) + "]}\n");
    } else {
        WriteOut("offset-binary " + std::to_string(status[0]) + "\nscan-speed " + std::to_string(status[1]) +
                 "\ntiming-factor " + std::to_string(status[2]) + "\nsamples " + std::to_string(status[3]) +
                 "\ncyclic " + std::to_string(first) + " " + std::to_string(second) + "\n");
    }
    return kExitOk;
}

int RunSet(Context &context, const std::vector<std::string> &args) {
    const ParsedArgs parsed = ParseOptions(args, kSetOptions);
    ExpectPositional(parsed, 1, 1, "ad set ADDR [--offset-binary 0|1] [--range 0-3] ...");
    const std::string address = CheckAddress(parsed.positional[0]);
    using Setter = int(TOLVEX_CALL *)(const char *, int);
    struct Step {
        const char *option;
        long low, high;
        Setter setter;
    };
    const Step steps[] = {{"--offset-binary", 0, 1, Kv_Ranu_AD_Set_OffsetBinary},
                          {"--range", 0, 3, Kv_Ranu_AD_Set_Range},
                          {"--scan-speed", 0, 255, Kv_Ranu_AD_Set_ScanSpeed},
                          {"--interval", 1, 255, Kv_Ranu_AD_Set_ChannelInterval},
                          {"--samples", 1, 255, Kv_Ranu_AD_Set_NumOfSampling}};
    std::vector<std::pair<Setter, int>> calls;
    for (const Step &step : steps) {
        if (auto text = parsed.value(step.option)) {
            calls.emplace_back(step.setter, static_cast<int>(ParseInteger(*text, step.low, step.high, step.option)));
        }
    }
    int cyclic[2] = {-1, -1};
    if (auto text = parsed.value("--cyclic")) {
        const size_t comma = text->find(',');
        if (comma == std::string::npos) throw UsageError(Text(TextId::CyclicTakesTwo));
        cyclic[0] = static_cast<int>(ParseInteger(text->substr(0, comma), 0, 15, "--cyclic"));
        cyclic[1] = static_cast<int>(ParseInteger(text->substr(comma + 1), 0, 15, "--cyclic"));
    }
    if (calls.empty() && cyclic[0] < 0) throw UsageError(Text(TextId::AdSetNeedsSetting));
    if (!OpenLibrary(context)) return kExitFailure;
    for (const auto &call : calls) {
        const int result = call.first(address.c_str(), call.second);
        if (result != 0) return Fail(context, result);
    }
    if (cyclic[0] >= 0) {
        const int result = Kv_Ranu_AD_Set_Cyclic(address.c_str(), cyclic[0], cyclic[1]);
        if (result != 0) return Fail(context, result);
    }
    return kExitOk;
}

int RunRead(Context &context, const std::vector<std::string> &args) {
    const ParsedArgs parsed = ParseOptions(args, kReadOptions);
    ExpectPositional(parsed, 1, 2, "ad read ADDR [CHANNELS]");
    const std::string address = CheckAddress(parsed.positional[0]);
    const std::vector<int> channels =
        ParseChannels(parsed.positional.size() == 2 ? parsed.positional[1] : "1-8", kAdChannelCount);
    const bool raw = parsed.has("--raw");
    const int range = RangeOption(parsed);
    if (!OpenLibrary(context)) return kExitFailure;
    AdReading reading{};
    const int result = ReadAd(context, address, &reading);
    if (result != 0) return Fail(context, result);
    if (context.json) {
        std::string values, codes, list;
        for (int channel : channels) {
            const char *comma = list.empty() ? "" : ",";
            list += comma + std::to_string(channel);
            values += comma + FormatValue(reading, channel, raw, range);
            codes += comma + std::to_string(reading.codes[channel - 1]);
        }
        WriteOut("{\"unit\":\"" + std::string(UnitName(raw)) + "\",\"channels\":[" + list + "],\"values\":[" +
                 values + "],\"codes\":[" + codes + "]}\n");
    } else {
        std::string text;
        for (int channel : channels) {
            text += std::to_string(channel) + " " + FormatValue(reading, channel, raw, range) +
                    (raw ? "" : " V") + "\n";
        }
        WriteOut(text);
    }
    return kExitOk;
}

}  // namespace

int ReadAd(const Context &context, const std::string &address, AdReading *reading) {
    PrepareCall(context);
    return Tvx_AdReadAll(address.c_str(), reading->codes, reading->status);
}

double CodeToVolts(int code, bool offsetBinary, int range) {
    double volts = 0;
    Tvx_AdCodeToVolts(code, offsetBinary ? 1 : 0, range, &volts);  // a reading's codes are in range
    return volts;
}

std::string FormatValue(const AdReading &reading, int channel, bool raw, int range) {
    const int code = reading.codes[channel - 1];
    if (raw) return std::to_string(code);
    char text[32];
    std::snprintf(text, sizeof text, "%.5f", CodeToVolts(code, reading.status[0] != 0, range));
    return text;
}

const char *UnitName(bool raw) { return raw ? "code" : "V"; }

int RangeOption(const ParsedArgs &parsed) {
    auto text = parsed.value("--range");
    return text ? static_cast<int>(ParseInteger(*text, 0, 3, "--range")) : 0;
}

int RunAd(Context &context, const std::vector<std::string> &args) {
    if (args.empty()) throw UsageError(Text(TextId::SubcommandMissing, {"ad", Text(TextId::AdSubcommands)}));
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    const std::string &sub = args[0];
    if (sub == "settings") return RunSettings(context, rest);
    if (sub == "set") return RunSet(context, rest);
    if (sub == "read") return RunRead(context, rest);
    if (sub == "log") return RunAdLog(context, ParseOptions(rest, AdLogOptions()));
    throw UsageError(Text(TextId::SubcommandWrong, {"ad", Text(TextId::AdSubcommands), sub}));
}

}  // namespace tolvextool
