// scan: every module that answers the discovery query on every local network.
#include <cstdio>
#include <string>
#include <vector>

#include "output.h"
#include "texts.h"
#include "tolvex_ext.h"
#include "tool.h"

namespace tolvextool {
namespace {

const std::vector<OptionSpec> kScanOptions = {{"--wait", true}};
// Room for this many modules; the memory of a scan does not grow with the
// number of modules that answer.
constexpr int kScanCapacity = 4096;

std::string MacText(const unsigned char mac[6]) {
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

    static TvxModule modules[kScanCapacity];
    int overflow = 0;
    const int found = Tvx_Scan(waitMs, modules, kScanCapacity, &overflow);
    if (found < 0) return Fail(context, found);
    std::string text;
    for (int i = 0; i < found; ++i) {
        const TvxModule &m = modules[i];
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
        const std::string note = overflow > 0 ? Text(TextId::ScanSummaryOverflow,
                                                     {std::to_string(found), std::to_string(overflow)})
                                              : Text(TextId::ScanSummary, {std::to_string(found)});
        WriteErr("tolvex scan: " + note + "\n");
    }
    return kExitOk;
}

}  // namespace tolvextool
