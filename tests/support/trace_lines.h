// Reads the library's trace file back: each line split into its fields, the
// escaped texts turned back into bytes. A line that does not have the shape
// of a trace line does not parse (ParseTraceLine gives false).
#ifndef TOLVEX_TESTS_TRACE_LINES_H
#define TOLVEX_TESTS_TRACE_LINES_H

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace trace_lines {

// One wire step: "tcp" (peer "A:P"), ">" and "<" (bytes), "eof", ">udp"
// (peer "A:P", bytes), "<udp" (peer "A", bytes; failed without them).
struct Step {
    std::string kind;
    std::string peer;
    std::string bytes;
    long long notShown = 0;  // the "+N" after a cut
    bool failed = false;
};

struct Line {
    std::string raw;
    std::string stamp;  // "2025-06-01 14:03:22.481"
    long pid = 0, tid = 0;
    bool note = false;                                      // a line of the trace itself ("trace on: ...")
    std::string name;                                       // the export, or the note's words
    std::map<std::string, std::string> arguments, outputs;  // texts unescaped, quotes removed
    int result = 0;
    std::string resultName;  // "" for a positive result
    long long micros = -1;
    std::vector<Step> steps;
};

// "\r", "\n" and "\xNN" back to bytes; false on anything else after "\".
inline bool Unescape(const std::string &text, std::string *bytes) {
    bytes->clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            if (text[i] == '"') return false;
            *bytes += text[i];
            continue;
        }
        if (i + 1 >= text.size()) return false;
        const char c = text[i + 1];
        if (c == 'r' || c == 'n') {
            *bytes += c == 'r' ? '\r' : '\n';
            ++i;
        } else if (c == 'x' && i + 3 < text.size() &&
                   std::isxdigit(static_cast<unsigned char>(text[i + 2])) &&
                   std::isxdigit(static_cast<unsigned char>(text[i + 3]))) {
            *bytes += static_cast<char>(std::strtol(text.substr(i + 2, 2).c_str(), nullptr, 16));
            i += 3;
        } else {
            return false;
        }
    }
    return true;
}

// Splits at spaces outside quotes.
inline std::vector<std::string> Words(const std::string &text) {
    std::vector<std::string> words;
    std::string word;
    bool quoted = false;
    for (char c : text) {
        if (c == '"') quoted = !quoted;
        if (c == ' ' && !quoted) {
            if (!word.empty()) words.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.empty()) words.push_back(word);
    return words;
}

// A value as written: "quoted" (unescaped, a "+N" or "..." after it kept
// outside), or as it stands.
inline bool Value(const std::string &written, std::string *value, long long *notShown = nullptr) {
    if (written.empty() || written[0] != '"') {
        *value = written;
        return true;
    }
    const std::size_t close = written.find('"', 1);
    if (close == std::string::npos) return false;
    if (!Unescape(written.substr(1, close - 1), value)) return false;
    const std::string rest = written.substr(close + 1);
    if (notShown != nullptr) *notShown = rest.size() > 1 && rest[0] == '+' ? std::atoll(rest.c_str() + 1) : 0;
    return rest.empty() || rest == "..." || (rest[0] == '+' && rest.size() > 1);
}

inline bool ParseStep(const std::string &text, Step *step) {
    const std::vector<std::string> words = Words(text);
    if (words.empty()) return false;
    step->kind = words[0];
    if (step->kind == "tcp" || step->kind == "eof") {
        if (step->kind == "tcp" && words.size() == 2) step->peer = words[1];
        return words.size() == (step->kind == "tcp" ? 2u : 1u);
    }
    if (step->kind == ">" || step->kind == "<") {
        return words.size() == 2 && words[1][0] == '"' && Value(words[1], &step->bytes, &step->notShown);
    }
    if (step->kind == "<udp" && words.size() == 2 && words[1] == "failed") {
        step->failed = true;
        return true;
    }
    if (step->kind == ">udp" || step->kind == "<udp") {
        if (words.size() != 3) return false;
        step->peer = words[1];
        return Value(words[2], &step->bytes, &step->notShown);
    }
    return step->kind == "not";  // "not shown: N steps, M bytes"
}

inline bool ParseTraceLine(const std::string &raw, Line *line) {
    *line = Line{};
    line->raw = raw;
    // The steps follow " | " outside quotes.
    std::vector<std::string> parts;
    std::string part;
    bool quoted = false;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '"') quoted = !quoted;
        if (!quoted && raw.compare(i, 3, " | ") == 0) {
            parts.push_back(part);
            part.clear();
            i += 2;
            continue;
        }
        part += raw[i];
    }
    parts.push_back(part);
    const std::vector<std::string> words = Words(parts[0]);
    if (words.size() < 5 || words[1].size() != 12 || words[2].rfind("pid=", 0) != 0 ||
        words[3].rfind("tid=", 0) != 0) {
        return false;
    }
    line->stamp = words[0] + " " + words[1];
    line->pid = std::atol(words[2].c_str() + 4);
    line->tid = std::atol(words[3].c_str() + 4);
    if (words[4] == "trace") {
        line->note = true;
        line->name = parts[0].substr(parts[0].find(" trace ") + 7);
        return parts.size() == 1;
    }
    line->name = words[4];
    std::size_t i = 5;
    for (; i < words.size() && words[i] != "=>"; ++i) {
        const std::size_t eq = words[i].find('=');
        if (eq == std::string::npos ||
            !Value(words[i].substr(eq + 1), &line->arguments[words[i].substr(0, eq)])) {
            return false;
        }
    }
    if (i + 2 >= words.size()) return false;
    line->result = std::atoi(words[++i].c_str());
    if (line->result <= 0) line->resultName = words[++i];
    const std::string &us = words[++i];
    if (us.size() < 3 || us.compare(us.size() - 2, 2, "us") != 0) return false;
    line->micros = std::atoll(us.c_str());
    for (++i; i < words.size(); ++i) {
        const std::size_t eq = words[i].find('=');
        if (eq == std::string::npos ||
            !Value(words[i].substr(eq + 1), &line->outputs[words[i].substr(0, eq)])) {
            return false;
        }
    }
    for (std::size_t p = 1; p < parts.size(); ++p) {
        Step step;
        if (!ParseStep(parts[p], &step)) return false;
        line->steps.push_back(step);
    }
    return true;
}

// Every line of the file (empty when it cannot be read); *unparsed counts
// the lines that do not parse.
inline std::vector<Line> ReadTrace(const std::string &path, int *unparsed = nullptr) {
    std::ifstream in(path, std::ios::binary);
    std::vector<Line> lines;
    std::string raw;
    int bad = 0;
    while (std::getline(in, raw)) {
        Line line;
        if (ParseTraceLine(raw, &line)) {
            lines.push_back(line);
        } else {
            ++bad;
        }
    }
    if (unparsed != nullptr) *unparsed = bad;
    return lines;
}

// The calls (not the notes) of a trace.
inline std::vector<Line> Calls(const std::vector<Line> &lines) {
    std::vector<Line> calls;
    for (const Line &line : lines) {
        if (!line.note) calls.push_back(line);
    }
    return calls;
}

// The bytes of the steps of one kind, per connection (a "tcp" step starts
// the next connection): what the line says was sent or received on each.
inline std::vector<std::string> StreamBytes(const Line &line, const std::string &kind) {
    std::vector<std::string> connections;
    for (const Step &step : line.steps) {
        if (step.kind == "tcp") connections.emplace_back();
        if (step.kind == kind && !connections.empty()) connections.back() += step.bytes;
    }
    return connections;
}

}  // namespace trace_lines

#endif
