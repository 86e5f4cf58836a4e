// Numbers in commands and on the command line.
#ifndef TOLVEX_SIM_NUMBERS_H
#define TOLVEX_SIM_NUMBERS_H

#include <string_view>

namespace tolvexsim {

// A decimal field of a board text command: digits only (leading zeros
// allowed), at most `max`. False for an empty text, any other character, or a
// larger value.
inline bool ParseDecimal(std::string_view text, long max, long *out) {
    if (text.empty() || text.size() > 18) return false;
    long long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    if (value > max) return false;
    *out = static_cast<long>(value);
    return true;
}

// A number of a program option: decimal digits, or hexadecimal digits after
// "0x" / "0X", with an optional leading "-"; a leading zero is decimal, never
// octal. False for an empty text, blanks, a "+", any other character, or a
// value outside low..high; *out is then untouched.
inline bool ParseNumber(std::string_view text, long low, long high, long *out) {
    const bool negative = !text.empty() && text.front() == '-';
    if (negative) text.remove_prefix(1);
    const bool hex = text.size() > 1 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    if (hex) text.remove_prefix(2);
    if (text.empty() || text.size() > 15) return false;
    long long value = 0;
    for (char c : text) {
        int digit;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (hex && c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        } else if (hex && c >= 'A' && c <= 'F') {
            digit = c - 'A' + 10;
        } else {
            return false;
        }
        value = value * (hex ? 16 : 10) + digit;
    }
    if (negative) value = -value;
    if (value < low || value > high) return false;
    *out = static_cast<long>(value);
    return true;
}

// A decimal fraction of a program option: digits with an optional "." and
// more digits ("0.25", "3", "2."), at least one digit, within 0..high.
inline bool ParseFraction(std::string_view text, double high, double *out) {
    const size_t point = text.find('.');
    const std::string_view whole = text.substr(0, point);
    const std::string_view fraction = point == std::string_view::npos ? std::string_view()
                                                                      : text.substr(point + 1);
    if (whole.empty() && fraction.empty()) return false;
    if (whole.size() > 9 || fraction.size() > 9) return false;
    double value = 0;
    for (char c : whole) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    double scale = 0.1;
    for (char c : fraction) {
        if (c < '0' || c > '9') return false;
        value += (c - '0') * scale;
        scale /= 10;
    }
    if (value > high) return false;
    *out = value;
    return true;
}

}  // namespace tolvexsim

#endif
