// The text form of the panel driver's line protocol: UTF-8 with "\\" for a
// backslash and "\xHH" for every byte below 32, so that any text (CR LF and
// NUL included) travels on one line.
#ifndef TOLVEX_TESTS_LINE_ESCAPE_H
#define TOLVEX_TESTS_LINE_ESCAPE_H

#include <cstdio>
#include <cstdlib>
#include <string>

namespace line_escape {

inline std::string Escape(const std::string &utf8) {
    std::string out;
    for (unsigned char c : utf8) {
        if (c == '\\') {
            out += "\\\\";
        } else if (c < 32) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        } else {
            out += char(c);
        }
    }
    return out;
}

inline std::string Unescape(const std::string &text) {
    std::string utf8;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '\\') {
            utf8 += '\\';
            ++i;
        } else if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x') {
            utf8 += char(std::strtol(text.substr(i + 2, 2).c_str(), nullptr, 16));
            i += 3;
        } else {
            utf8 += text[i];
        }
    }
    return utf8;
}

}  // namespace line_escape

#endif
