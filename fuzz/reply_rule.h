// Where the documented rules end a reply of a text exchange: the delimiter
// byte, the caller's size, or the end of a definite-length block.
#ifndef TOLVEX_FUZZ_REPLY_RULE_H
#define TOLVEX_FUZZ_REPLY_RULE_H

#include <cstddef>
#include <cstdint>

namespace replyrule {

// The count of bytes of d[0..n-1] that a reply of at most `size` bytes keeps,
// and whether the rules ended it (*complete false: the bytes ran out first).
// `blocks`: the block-aware export, where "#" starts a definite-length block.
inline int ExpectedStored(const std::uint8_t *d, std::size_t n, int size, int delimiter, bool blocks,
                          bool *complete) {
    constexpr long long kHuge = 1LL << 40;
    int digits = 0, digitsRead = 0;
    long long length = 0;
    for (std::size_t p = 0; p < n; ++p) {
        const std::uint8_t b = d[p];
        if (blocks && d[0] == '#') {
            if (p == 1) {
                digits = b & 0x0F;
                digitsRead = 0;
                length = 0;
            } else if (p >= 2 && digitsRead < digits) {
                length = length * 10 + (b & 0x0F);
                if (length > kHuge) length = kHuge;
                ++digitsRead;
            }
        }
        const long long stored = static_cast<long long>(p) + 1;
        const bool done = length > 0 ? (static_cast<long long>(p) >= digits + 1 + length || stored >= size)
                                     : (b == (delimiter & 0xFF) || stored >= size);
        if (done) {
            *complete = true;
            return static_cast<int>(stored);
        }
    }
    *complete = false;
    return static_cast<int>(n);
}

}  // namespace replyrule

#endif
