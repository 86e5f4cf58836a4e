// ad log: readings at a fixed rate, one complete row per reading, flushed at
// once, until --count, --for or Ctrl-C.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "ad_values.h"
#include "escapes.h"
#include "output.h"
#include "svg_plot.h"
#include "system.h"
#include "texts.h"

namespace tolvextool {
namespace {

const std::vector<OptionSpec> kLogOptions = {{"--channels", true}, {"--every", true}, {"--count", true}, {"--for", true}, {"--output", true}, {"--raw", false}, {"--range", true}, {"--plot", true}};

std::string HeaderRow(const std::vector<int> &channels, bool raw) {
    std::string row = "time";
    for (int channel : channels) row += ",ch" + std::to_string(channel) + "_" + UnitName(raw);
    return row + "\n";
}

std::string DataRow(const Context &context, long long at, const AdReading &reading, const std::vector<int> &channels,
                    bool raw, int range) {
    std::string row;
    if (context.json) {
        row = "{\"time\":\"" + IsoTime(at) + "\",\"unit\":\"" + UnitName(raw) + "\"";
        for (int channel : channels) {
            row += ",\"ch" + std::to_string(channel) + "\":" + FormatValue(reading, channel, raw, range);
        }
        return row + "}\n";
    }
    row = IsoTime(at);
    for (int channel : channels) row += "," + FormatValue(reading, channel, raw, range);
    return row + "\n";
}

}  // namespace

const std::vector<OptionSpec> &AdLogOptions() { return kLogOptions; }

int RunAdLog(Context &context, const ParsedArgs &parsed) {
    ExpectPositional(parsed, 1, 1, "ad log ADDR --every DURATION [--count N | --for DURATION]");
    const std::string address = CheckAddress(parsed.positional[0]);
    const std::vector<int> channels = ParseChannels(parsed.value("--channels").value_or("1-8"), kAdChannelCount);
    const auto every = parsed.value("--every");
    if (!every) throw UsageError(Text(TextId::AdLogNeedsEvery));
    const long long periodMs = ParseDuration(*every, "--every");
    if (parsed.has("--count") && parsed.has("--for")) throw UsageError(Text(TextId::CountOrFor));
    const long long count = parsed.has("--count") ? ParseInteger(*parsed.value("--count"), 1, 2000000000L, "--count") : -1;
    const long long forMs = parsed.has("--for") ? ParseDuration(*parsed.value("--for"), "--for") : -1;
    const bool raw = parsed.has("--raw");
    const int range = RangeOption(parsed);
    const auto outputPath = parsed.value("--output");
    const auto plotPath = parsed.value("--plot");
    if (outputPath && outputPath->empty()) throw UsageError(Text(TextId::NeedsFileName, {"--output"}));
    if (plotPath && plotPath->empty()) throw UsageError(Text(TextId::NeedsFileName, {"--plot"}));
    if (!OpenLibrary(context)) return kExitFailure;

    std::FILE *out = stdout;
    if (outputPath) {
        out = std::fopen(outputPath->c_str(), "wb");
        if (out == nullptr) {
            WriteErr("tolvex ad log: " + Text(TextId::CannotWrite, {*outputPath}) + "\n");
            return kExitFailure;
        }
    }
    SvgPlot plot(channels, UnitName(raw), address);
    CatchInterrupt();
    if (!context.json) {
        WriteRaw(out, HeaderRow(channels, raw));
        std::fflush(out);
    }

    long long rows = 0;
    long long failures = 0;
    const long long start = MonotonicMs();
    long long readings = 0;
    for (long long tick = 0; !Interrupted(); ++readings) {
        if (count >= 0 && readings >= count) break;
        if (forMs >= 0 && tick * periodMs >= forMs) break;
        SleepUntil(start + tick * periodMs);
        if (Interrupted()) break;
        const long long at = WallClockMs();
        AdReading reading{};
        const int result = ReadAd(context, address, &reading);
        if (result == 0) {
            // One write per row, flushed at once: a row is in the file whole or not at all.
            WriteRaw(out, DataRow(context, at, reading, channels, raw, range));
            std::fflush(out);
            ++rows;
            if (plotPath) {
                std::vector<double> values;
                for (int channel : channels) {
                    const int code = reading.codes[channel - 1];
                    values.push_back(raw ? code : CodeToVolts(code, reading.status[0] != 0, range));
                }
                plot.Add(at, values);
            }
        } else {
            ++failures;
            WriteErr("tolvex ad log: " + IsoTime(at) + " " + ResultLine(result) + "\n");
        }
        // The next tick still ahead: ticks missed by a slow reading are skipped.
        const long long elapsed = MonotonicMs() - start;
        tick = std::max(tick + 1, elapsed / periodMs + 1);
    }
    if (out != stdout) std::fclose(out);
    if (plotPath) {
        if (!plot.Write(*plotPath)) {
            WriteErr("tolvex ad log: " + Text(TextId::CannotWrite, {*plotPath}) + "\n");
            return kExitFailure;
        }
    }
    if (!context.quiet) {
        const TextId summary = Interrupted() ? TextId::AdLogSummaryStopped : TextId::AdLogSummary;
        WriteErr("tolvex ad log: " + Text(summary, {std::to_string(rows), std::to_string(failures)}) + "\n");
    }
    return failures == 0 ? kExitOk : kExitFailure;
}

}  // namespace tolvextool
