// What the drivers share that run a Windows program through window messages
// and answer one line per command (tests/windows_panel/panel_driver.cpp,
// tests/packaging/windows_setup/setup_driver.cpp): UTF-16 texts to and from
// the escaped UTF-8 of line_escape.h, a window's text, one command line in,
// one answer line out.
#ifndef TOLVEX_TESTS_WINDOW_DRIVER_H
#define TOLVEX_TESTS_WINDOW_DRIVER_H

#include <windows.h>

#include <cstdio>
#include <string>

#include "line_escape.h"

namespace window_driver {

inline std::string Utf8(const std::wstring &text) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string utf8(size_t(n > 0 ? n : 0), '\0');
    if (n > 0) WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), utf8.data(), n, nullptr, nullptr);
    return utf8;
}

// A text for an answer line.
inline std::string Escape(const std::wstring &text) { return line_escape::Escape(Utf8(text)); }

// A text from a command line.
inline std::wstring Unescape(const std::string &text) {
    const std::string utf8 = line_escape::Unescape(text);
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
    std::wstring wide(size_t(n > 0 ? n : 0), L'\0');
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), wide.data(), n);
    return wide;
}

// The next command from standard input, split at its first blank into the
// command and the rest; false at the end of the input.
inline bool NextCommand(std::string &command, std::string &rest) {
    static char buffer[65536];
    if (!std::fgets(buffer, sizeof buffer, stdin)) return false;
    std::string line = buffer;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    const size_t space = line.find(' ');
    command = line.substr(0, space);
    rest = space == std::string::npos ? "" : line.substr(space + 1);
    return true;
}

inline void Answer(const std::string &line) {
    std::fputs(line.c_str(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// WM_GETTEXT, which Windows carries across processes.
inline std::wstring TextOf(HWND hwnd) {
    const LRESULT n = SendMessageW(hwnd, WM_GETTEXTLENGTH, 0, 0);
    std::wstring text(size_t(n) + 1, L'\0');
    const LRESULT got = SendMessageW(hwnd, WM_GETTEXT, WPARAM(n + 1), reinterpret_cast<LPARAM>(text.data()));
    text.resize(size_t(got));
    return text;
}

}  // namespace window_driver

#endif
