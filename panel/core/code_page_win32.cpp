#include <windows.h>

#include "code_page.h"

namespace veltrix::core {

static_assert(sizeof(wchar_t) == sizeof(char16_t));

std::string ToSystemCodePage(const Text &text) {
    if (text.empty()) return {};
    const auto *wide = reinterpret_cast<const wchar_t *>(text.data());
    const int n = WideCharToMultiByte(CP_ACP, 0, wide, int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(size_t(n > 0 ? n : 0), '\0');
    if (n > 0) WideCharToMultiByte(CP_ACP, 0, wide, int(text.size()), out.data(), n, nullptr, nullptr);
    return out;
}

Text FromSystemCodePage(const char *bytes, std::size_t count) {
    if (count == 0) return {};
    const int n = MultiByteToWideChar(CP_ACP, 0, bytes, int(count), nullptr, 0);
    Text out(size_t(n > 0 ? n : 0), u'\0');
    if (n > 0)
        MultiByteToWideChar(CP_ACP, 0, bytes, int(count), reinterpret_cast<wchar_t *>(out.data()), n);
    return out;
}

}  // namespace veltrix::core
