#include "log.h"

#include <chrono>

#include "os.h"

namespace tolvexsim {

std::string EscapeBytes(std::string_view bytes) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size());
    for (unsigned char c : bytes) {
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '\r': out += "\\r"; break;
            case '\n': out += "\\n"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c >= 0x20 && c < 0x7F) {
                    out += static_cast<char>(c);
                } else {
                    out += "\\x";
                    out += kHex[c >> 4];
                    out += kHex[c & 0x0F];
                }
        }
    }
    return out;
}

static int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool UnescapeBytes(std::string_view text, std::string *out) {
    std::string result;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c != '\\') {
            result += c;
            continue;
        }
        if (++i >= text.size()) return false;
        switch (text[i]) {
            case 'r': result += '\r'; break;
            case 'n': result += '\n'; break;
            case 't': result += '\t'; break;
            case '0': result += '\0'; break;
            case '\\': result += '\\'; break;
            case 'x': {
                if (i + 2 >= text.size()) return false;
                int hi = HexValue(text[i + 1]);
                int lo = HexValue(text[i + 2]);
                if (hi < 0 || lo < 0) return false;
                result += static_cast<char>(hi * 16 + lo);
                i += 2;
                break;
            }
            default: return false;
        }
    }
    *out = result;
    return true;
}

void Log::Write(std::string_view line) {
    if (!stream_) return;
    auto now = std::chrono::system_clock::now();
    const long long millisSinceEpoch =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    const std::string stamp = os::UtcTimeOfDay(millisSinceEpoch / 1000);
    const int millis = static_cast<int>(millisSinceEpoch % 1000);
    std::lock_guard<std::mutex> lock(mutex_);
    std::fprintf(stream_, "%s.%03d %.*s\n", stamp.c_str(), millis, static_cast<int>(line.size()), line.data());
    std::fflush(stream_);
}

}  // namespace tolvexsim
