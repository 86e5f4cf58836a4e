#include <iconv.h>
#include <langinfo.h>

#include <cerrno>
#include <cstring>

#include "code_page.h"

namespace veltrix::core {

namespace {

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
constexpr const char *kUtf16 = "UTF-16BE";
#else
constexpr const char *kUtf16 = "UTF-16LE";
#endif

// The locale's character set; the plain C locale's ASCII is taken as UTF-8.
const char *SystemCodeset() {
    const char *codeset = nl_langinfo(CODESET);
    if (!codeset || !*codeset || std::strcmp(codeset, "ANSI_X3.4-1968") == 0) return "UTF-8";
    return codeset;
}

// Converts in with iconv from one set to the other; an input unit that cannot
// be converted is skipped (skip bytes) and replaced by replacement.
std::string Convert(const char *to, const char *from, const char *in, size_t inLeft, size_t skip,
                    const std::string &replacement) {
    std::string out;
    iconv_t cd = iconv_open(to, from);
    if (cd == iconv_t(-1)) return out;
    char buffer[256];
    char *src = const_cast<char *>(in);
    while (inLeft > 0) {
        char *dst = buffer;
        size_t dstLeft = sizeof buffer;
        const size_t r = iconv(cd, &src, &inLeft, &dst, &dstLeft);
        out.append(buffer, size_t(dst - buffer));
        if (r != size_t(-1)) break;
        if (errno == E2BIG) continue;
        // EILSEQ or EINVAL: one unit that does not convert.
        size_t drop = skip < inLeft ? skip : inLeft;
        if (skip == 2 && drop == 2) {  // a surrogate pair is one character
            char16_t unit;
            std::memcpy(&unit, src, 2);
            if (unit >= 0xD800 && unit < 0xDC00 && inLeft >= 4) drop = 4;
        }
        src += drop;
        inLeft -= drop;
        out += replacement;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    // Flush a stateful encoding's shift back to its initial state.
    char *dst = buffer;
    size_t dstLeft = sizeof buffer;
    iconv(cd, nullptr, nullptr, &dst, &dstLeft);
    out.append(buffer, size_t(dst - buffer));
    iconv_close(cd);
    return out;
}

}  // namespace

std::string ToSystemCodePage(const Text &text) {
    if (text.empty()) return {};
    return Convert(SystemCodeset(), kUtf16, reinterpret_cast<const char *>(text.data()),
                   text.size() * 2, 2, "?");
}

Text FromSystemCodePage(const char *bytes, std::size_t count) {
    if (count == 0) return {};
    const char16_t replacement = 0xFFFD;
    const std::string wide = Convert(kUtf16, SystemCodeset(), bytes, count, 1,
                                     std::string(reinterpret_cast<const char *>(&replacement), 2));
    Text out(wide.size() / 2, u'\0');
    std::memcpy(out.data(), wide.data(), out.size() * 2);
    return out;
}

}  // namespace veltrix::core
