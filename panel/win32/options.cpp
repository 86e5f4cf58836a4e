#include "options.h"

#include <windows.h>
#include <shellapi.h>

#include <string>

#include "wide_text.h"

namespace veltrix::win32 {

bool ParseOptions(Options &options) {
    int argc = 0;
    wchar_t **argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!argv) return true;
    bool ok = true;
    for (int i = 1; i < argc; ++i) {
        const std::wstring arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == L"--address" && hasValue) {
            options.address = FromWide(argv[++i]);
            options.hasAddress = true;
        } else if (arg == L"--port" && hasValue) {
            options.port = _wtoi(argv[++i]);
            if (options.port < 1) ok = false;
        } else if (arg == L"--library" && hasValue) {
            options.library = FromWide(argv[++i]);
        } else if (arg == L"--lang" && hasValue) {
            const std::wstring code = argv[++i];
            const auto language = core::LanguageFromCode(std::string(code.begin(), code.end()));
            if (language) options.language = *language;
            else ok = false;
        } else if (arg == L"--blocking") {
            options.responsive = false;
        } else if (arg == L"--trace" && hasValue) {
            // The library's call trace: it reads the variable at its first call.
            SetEnvironmentVariableW(L"TOLVEX_TRACE", argv[++i]);
        } else {
            ok = false;
        }
    }
    LocalFree(argv);
    return ok;
}

}  // namespace veltrix::win32
