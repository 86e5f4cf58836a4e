// Decimal fields of commands and options.
#ifndef TOLVEX_SIM_DECIMAL_H
#define TOLVEX_SIM_DECIMAL_H

#include <string_view>

namespace tolvexsim {

// Decimal digits only (leading zeros allowed), at most `max`. False for an
// empty text, any other character, or a larger value.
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

}  // namespace tolvexsim

#endif
