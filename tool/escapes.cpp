#include "escapes.h"

#include <cstdio>

#include "texts.h"
#include "usage_error.h"

namespace tolvextool {
namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string Hex2(unsigned char byte) {
    char text[5];
    std::snprintf(text, sizeof text, "%02X", byte);
    return text;
}

void AppendJsonEscape(std::string &out, unsigned char c) {
    switch (c) {
        case '"': out += "\\\""; return;
        case '\\': out += "\\\\"; return;
        case '\n': out += "\\n"; return;
        case '\r': out += "\\r"; return;
        case '\t': out += "\\t"; return;
        default: break;
    }
    char text[8];
    std::snprintf(text, sizeof text, "\\u%04X", c);
    out += text;
}

}  // namespace

std::string Unescape(const std::string &text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        if (i + 1 >= text.size()) throw UsageError(Text(TextId::LoneBackslash));
        const char kind = text[++i];
        switch (kind) {
            case 'r': out += '\r'; break;
            case 'n': out += '\n'; break;
            case 't': out += '\t'; break;
            case '\\': out += '\\'; break;
            case 'x': {
                const int high = i + 1 < text.size() ? HexValue(text[i + 1]) : -1;
                const int low = i + 2 < text.size() ? HexValue(text[i + 2]) : -1;
                if (high < 0 || low < 0) throw UsageError(Text(TextId::HexEscape));
                out += static_cast<char>(high * 16 + low);
                i += 2;
                break;
            }
            default:
                throw UsageError(Text(TextId::UnknownEscape, {std::string(1, kind)}));
        }
    }
    return out;
}

std::string EscapeBytes(const std::string &bytes) {
    std::string out;
    for (unsigned char c : bytes) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\r')
            out += "\\r";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\t')
            out += "\\t";
        else if (c >= 0x20 && c < 0x7F)
            out += static_cast<char>(c);
        else
            out += "\\x" + Hex2(c);
    }
    return out;
}

std::string JsonBytes(const std::string &bytes) {
    std::string out = "\"";
    for (unsigned char c : bytes) {
        if (c < 0x20 || c == '"' || c == '\\' || c >= 0x7F)
            AppendJsonEscape(out, c);
        else
            out += static_cast<char>(c);
    }
    return out + "\"";
}

std::string JsonText(const std::string &text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c < 0x20 || c == '"' || c == '\\' || c == 0x7F)
            AppendJsonEscape(out, c);
        else
            out += static_cast<char>(c);
    }
    return out + "\"";
}

}  // namespace tolvextool
