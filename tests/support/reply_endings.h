// The table of replies and their texts (reply_endings.tsv beside this file):
// one rule for the line end of a reply, read by the tool's tests here and by
// the Python package's tests.
#ifndef TOLVEX_TESTS_REPLY_ENDINGS_H
#define TOLVEX_TESTS_REPLY_ENDINGS_H

#include <cstdlib>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace reply_endings {

struct Row {
    std::string name;
    std::string delimiter;  // lf, cr, crlf, eot
    std::string reply;      // the bytes the board sends
    std::string text;       // the reply's text
};

inline void PrintTo(const Row &row, std::ostream *os) { *os << row.name; }

// \r \n \t \\ \xNN into their bytes.
inline std::string Unescape(const std::string &escaped) {
    std::string bytes;
    for (size_t i = 0; i < escaped.size(); ++i) {
        if (escaped[i] != '\\' || i + 1 >= escaped.size()) {
            bytes += escaped[i];
            continue;
        }
        const char kind = escaped[++i];
        if (kind == 'r') bytes += '\r';
        else if (kind == 'n') bytes += '\n';
        else if (kind == 't') bytes += '\t';
        else if (kind == 'x' && i + 2 < escaped.size()) {
            bytes += static_cast<char>(std::strtol(escaped.substr(i + 1, 2).c_str(), nullptr, 16));
            i += 2;
        } else bytes += kind;
    }
    return bytes;
}

// The rows of the table at `path`; empty when it cannot be read.
inline std::vector<Row> Read(const std::string &path) {
    std::vector<Row> rows;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> fields;
        std::stringstream split(line);
        for (std::string field; std::getline(split, field, '\t');) fields.push_back(field);
        if (!line.empty() && line.back() == '\t') fields.emplace_back();  // an empty text
        if (fields.size() != 4) continue;
        rows.push_back({fields[0], fields[1], Unescape(fields[2]), Unescape(fields[3])});
    }
    return rows;
}

}  // namespace reply_endings

#endif
