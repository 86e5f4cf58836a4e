// trace summary: a day's call trace on one screen. Per export the number of
// calls, the failures by code, the median and the slowest duration; the
// span, the processes, and the trace's own notes of a stop.
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "output.h"
#include "texts.h"
#include "tool.h"

namespace tolvextool {
namespace {

struct ExportTally {
    std::vector<long long> micros;
    std::map<int, long> failures;  // code -> calls
};

struct Summary {
    std::map<std::string, ExportTally> exports;
    std::set<std::string> processes;
    std::string first, last;  // time stamps
    long calls = 0;
    long unparsed = 0;
    std::vector<std::string> stops;  // "trace stopped: ..." notes
};

// Splits at `separator` outside double quotes (texts in a trace line never
// hold a quote of their own).
std::vector<std::string> SplitOutsideQuotes(const std::string &line, const std::string &separator) {
    std::vector<std::string> parts(1);
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '"') quoted = !quoted;
        if (!quoted && line.compare(i, separator.size(), separator) == 0) {
            parts.emplace_back();
            i += separator.size() - 1;
            continue;
        }
        parts.back() += line[i];
    }
    return parts;
}

// "2025-06-01 14:03:22.481 pid=4242 tid=4243 NAME ... => CODE [CODE_NAME] 412us ..."
bool TakeLine(const std::string &line, Summary *summary) {
    const std::vector<std::string> words = SplitOutsideQuotes(line, " ");
    if (words.size() < 5 || words[1].size() != 12 || words[2].rfind("pid=", 0) != 0 ||
        words[3].rfind("tid=", 0) != 0) {
        return false;
    }
    const std::string stamp = words[0] + " " + words[1];
    if (words[4] == "trace") {
        if (words.size() > 5 && words[5] == "stopped:")
            summary->stops.push_back(stamp + " " + line.substr(line.find(" trace ") + 1));
        return true;
    }
    std::size_t arrow = 5;
    while (arrow < words.size() && words[arrow] != "=>") ++arrow;
    if (arrow + 2 >= words.size()) return false;
    char *end = nullptr;
    const long code = std::strtol(words[arrow + 1].c_str(), &end, 10);
    if (end == words[arrow + 1].c_str() || *end != '\0') return false;
    const std::string &duration = words[arrow + (code <= 0 ? 3 : 2)];
    if (duration.size() < 3 || duration.compare(duration.size() - 2, 2, "us") != 0) return false;
    const long long micros = std::atoll(duration.c_str());

    ExportTally &tally = summary->exports[words[4]];
    tally.micros.push_back(micros);
    if (code < 0) ++tally.failures[static_cast<int>(code)];
    summary->processes.insert(words[2]);
    if (summary->first.empty() || stamp < summary->first) summary->first = stamp;
    if (stamp > summary->last) summary->last = stamp;
    ++summary->calls;
    return true;
}

long long Median(std::vector<long long> values) {
    // The lower of the two middle values for an even count.
    const auto middle = values.begin() + static_cast<long>((values.size() - 1) / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

std::string Padded(const std::string &text, std::size_t width, bool right) {
    if (text.size() >= width) return text;
    const std::string pad(width - text.size(), ' ');
    return right ? pad + text : text + pad;
}

std::string JsonText(const std::string &text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", c);
            out += escape;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// The exports, most calls first.
std::vector<const std::pair<const std::string, ExportTally> *> ByCalls(const Summary &summary) {
    std::vector<const std::pair<const std::string, ExportTally> *> rows;
    for (const auto &entry : summary.exports) rows.push_back(&entry);
    std::stable_sort(rows.begin(), rows.end(), [](const auto *a, const auto *b) {
        return a->second.micros.size() > b->second.micros.size();
    });
    return rows;
}

// The codes, most frequent first.
std::vector<std::pair<int, long>> ByFrequency(const std::map<int, long> &failures) {
    std::vector<std::pair<int, long>> codes(failures.begin(), failures.end());
    std::stable_sort(codes.begin(), codes.end(),
                     [](const auto &a, const auto &b) { return a.second > b.second; });
    return codes;
}

long Failed(const ExportTally &tally) {
    long failed = 0;
    for (const auto &[code, count] : tally.failures) failed += count;
    return failed;
}

void PrintText(const std::vector<std::string> &files, const Summary &summary) {
    std::string names;
    for (const std::string &file : files) names += (names.empty() ? "" : ", ") + file;
    std::string text = names + ": " + std::to_string(summary.calls) + " calls by " +
                       std::to_string(summary.processes.size()) + " process" +
                       (summary.processes.size() == 1 ? "" : "es");
    if (summary.calls > 0) text += ", " + summary.first + " to " + summary.last;
    text += "\n";
    if (!summary.exports.empty()) {
        text +=
            "export                          calls  failed  median us  slowest us  failures by "
            "code\n";
        for (const auto *row : ByCalls(summary)) {
            const ExportTally &tally = row->second;
            std::string failures;
            int shown = 0;
            const auto codes = ByFrequency(tally.failures);
            for (const auto &[code, count] : codes) {
                if (++shown > 3) {
                    failures += ", ...";
                    break;
                }
                failures += (failures.empty() ? "" : ", ") + std::to_string(code) + " " +
                            ResultName(code) + " x" + std::to_string(count);
            }
            text +=
                Padded(row->first, 30, false) +
                Padded(std::to_string(tally.micros.size()), 7, true) +
                Padded(std::to_string(Failed(tally)), 8, true) +
                Padded(std::to_string(Median(tally.micros)), 11, true) +
                Padded(std::to_string(*std::max_element(tally.micros.begin(), tally.micros.end())),
                       12, true) +
                (failures.empty() ? "" : "  " + failures) + "\n";
        }
    }
    for (const std::string &stop : summary.stops) text += stop + "\n";
    if (summary.unparsed > 0)
        text += "lines that are no trace lines: " + std::to_string(summary.unparsed) + "\n";
    WriteOut(text);
}

void PrintJson(const Summary &summary) {
    std::string text = "{\"calls\":" + std::to_string(summary.calls) +
                       ",\"processes\":" + std::to_string(summary.processes.size()) +
                       ",\"first\":" + JsonText(summary.first) +
                       ",\"last\":" + JsonText(summary.last) + ",\"exports\":[";
    bool firstRow = true;
    for (const auto *row : ByCalls(summary)) {
        const ExportTally &tally = row->second;
        text += std::string(firstRow ? "" : ",") + "{\"name\":" + JsonText(row->first) +
                ",\"calls\":" + std::to_string(tally.micros.size()) +
                ",\"failed\":" + std::to_string(Failed(tally)) +
                ",\"median_us\":" + std::to_string(Median(tally.micros)) + ",\"slowest_us\":" +
                std::to_string(*std::max_element(tally.micros.begin(), tally.micros.end())) +
                ",\"failures\":{";
        bool firstCode = true;
        for (const auto &[code, count] : ByFrequency(tally.failures)) {
            text += std::string(firstCode ? "" : ",") + "\"" + std::to_string(code) +
                    "\":" + std::to_string(count);
            firstCode = false;
        }
        text += "}}";
        firstRow = false;
    }
    text += "],\"stops\":[";
    for (std::size_t i = 0; i < summary.stops.size(); ++i)
        text += (i ? "," : "") + JsonText(summary.stops[i]);
    text += "],\"unparsed\":" + std::to_string(summary.unparsed) + "}\n";
    WriteOut(text);
}

}  // namespace

int RunTrace(Context &context, const std::vector<std::string> &args) {
    if (args.empty()) {
        throw UsageError(Text(TextId::SubcommandMissing, {"trace", Text(TextId::TraceSubcommands)}));
    }
    if (args[0] != "summary") {
        throw UsageError(Text(TextId::SubcommandWrong, {"trace", Text(TextId::TraceSubcommands), args[0]}));
    }
    const ParsedArgs parsed =
        ParseOptions(std::vector<std::string>(args.begin() + 1, args.end()), {});
    ExpectPositional(parsed, 1, 64, "trace summary FILE...");
    Summary summary;
    for (const std::string &file : parsed.positional) {
        std::ifstream in(file, std::ios::binary);
        if (!in) {
            WriteErr("tolvex trace: " + Text(TextId::CannotRead, {file}) + "\n");
            return kExitFailure;
        }
        std::string line;
        while (std::getline(in, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (!TakeLine(line, &summary)) ++summary.unparsed;
        }
    }
    if (context.json) {
        PrintJson(summary);
    } else {
        PrintText(parsed.positional, summary);
    }
    return kExitOk;
}

}  // namespace tolvextool
