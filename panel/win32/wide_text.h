// The panel core's text (UTF-16) and the wide strings of the Win32 API: the
// same code units.
#ifndef VELTRIX_WIN32_WIDE_TEXT_H
#define VELTRIX_WIN32_WIDE_TEXT_H

#include <windows.h>

#include <string>

#include "text.h"

namespace veltrix::win32 {

inline std::wstring Wide(const core::Text &text) { return std::wstring(text.begin(), text.end()); }
inline core::Text FromWide(const std::wstring &text) { return core::Text(text.begin(), text.end()); }

// The text of a window or control.
inline core::Text WindowText(HWND hwnd) {
    const int n = GetWindowTextLengthW(hwnd);
    std::wstring text(size_t(n) + 1, L'\0');
    const int got = GetWindowTextW(hwnd, text.data(), n + 1);
    text.resize(size_t(got > 0 ? got : 0));
    return FromWide(text);
}

}  // namespace veltrix::win32

#endif
