#include <windows.h>

#include "dll_tolvex.h"

namespace veltrix::core::loader {

// Only the file next to the program: no search through the current folder
// or the PATH, where another Tolvex.dll might be planted.
std::vector<Text> DefaultCandidates() {
    wchar_t exe[MAX_PATH];
    const DWORD n = GetModuleFileNameW(nullptr, exe, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return {u"Tolvex.dll"};
    std::wstring dir(exe, n);
    dir.erase(dir.find_last_of(L"\\/") + 1);
    dir += L"Tolvex.dll";
    return {Text(dir.begin(), dir.end())};
}

void *Open(const Text &file, Text *why) {
    const std::wstring name(file.begin(), file.end());
    HMODULE module = LoadLibraryExW(name.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!module && why) {
        const DWORD error = GetLastError();
        wchar_t *message = nullptr;
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                           FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, error, 0, reinterpret_cast<wchar_t *>(&message), 0, nullptr);
        std::wstring text = message ? message : L"";
        if (message) LocalFree(message);
        while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' '))
            text.pop_back();
        *why = file + u": " + (text.empty() ? Ascii("error " + std::to_string(error)) : Text(text.begin(), text.end()));
    }
    return module;
}

void *Find(void *handle, const char *name) {
    return reinterpret_cast<void *>(GetProcAddress(static_cast<HMODULE>(handle), name));
}

}  // namespace veltrix::core::loader
