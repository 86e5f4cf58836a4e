// scan: every module that answers the discovery query on every local network.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "discovery.h"
#include "output.h"
#include "tool.h"

namespace tolvextool {
namespace {

const std::vector<OptionSpec> kScanOptions = {{"--wait", true}};
// Room for this many modules; the memory of a scan does not grow with the
// number of modules that answer.
constexpr int kScanCapacity = 4096;

std::string MacText(const unsigned char mac[tolvex::kMacLength]) {
    char text[24];
    std::snprintf(text, sizeof text, "%02X-%02X-%02X-%02X-%02X-%02X", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
    return text;
}

}  // namespace

int RunScan(Context &context, const std::vector<std::string> &args) {
    const ParsedArgs parsed = ParseOptions(args, kScanOptions);
    ExpectPositional(parsed, 0, 0, "scan [--wait MS]");
    auto waitText = parsed.value("--wait");
    const int waitMs = waitText ? static_cast<int>(ParseInteger(*waitText, 1, 600000, "--wait")) : 2000;
    if (!OpenLibrary(context)) return kExitFailure;

    static tolvex::ScannedModule modules[kScanCapacity];
    tolvex::ScanTally tally;
    const int result = tolvex::ScanModules(waitMs, modules, kScanCapacity, &tally);
    if (result != 0) return Fail(context, result);
    std::string text;
    for (int i = 0; i < tally.found; ++i) {
        const tolvex::ScannedModule &m = modules[i];
        if (context.json) {
            text += "{\"mac\":\"" + MacText(m.mac) + "\",\"ip\":\"" + m.address + "\",\"broadcast\":\"" +
                    m.broadcast + "\"}\n";
        } else {
            text += MacText(m.mac) + " " + m.address + " " + m.broadcast + "\n";
        }
        if (text.size() > 8192) {
            WriteOut(text);
            text.clear();
        }
    }
    WriteOut(text);
    if (!context.quiet) {
        std::string note = "tolvex scan: " + std::to_string(tally.found) + " modules on " +
                           std::to_string(tally.queried) + " networks";
        if (tally.failedQueries > 0) note += ", " + std::to_string(tally.failedQueries) + " networks not queried";
        if (tally.ignored > 0) note += ", " + std::to_string(tally.ignored) + " other replies ignored";
        if (tally.overflow > 0) note += ", " + std::to_string(tally.overflow) + " more modules not listed";
        WriteErr(note + "\n");
    }
    return kExitOk;
}

}  // namespace tolvextool
