#include "no_window_report.h"

#include <string>

#include "wide_text.h"

namespace veltrix::win32 {

void ReportNoWindow(const wchar_t *step, DWORD error, core::Language language) {
    wchar_t *system = nullptr;
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                   nullptr, error, 0, reinterpret_cast<wchar_t *>(&system), 0, nullptr);
    std::wstring reason = system ? system : L"";
    if (system) LocalFree(system);
    while (!reason.empty() && (reason.back() == L'\n' || reason.back() == L'\r' || reason.back() == L' '))
        reason.pop_back();
    if (reason.empty()) reason = Wide(core::PanelText(core::TextKey::NoDetails, language));
    const std::wstring text = Wide(core::FormatText(core::TextKey::NoWindow, language,
                                                    {FromWide(step ? step : L"?"), core::Decimal(error),
                                                     FromWide(reason)}));

    std::wstring line = L"Veltrix_v3: " + text;  // one line
    for (wchar_t &c : line)
        if (c == L'\n') c = L' ';
    line += L"\n";
    OutputDebugStringW(line.c_str());
    const HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    if (err && err != INVALID_HANDLE_VALUE) {
        DWORD written = 0;
        if (!WriteConsoleW(err, line.data(), DWORD(line.size()), &written, nullptr)) {
            const std::string utf8 = core::ToUtf8(FromWide(line));
            WriteFile(err, utf8.data(), DWORD(utf8.size()), &written, nullptr);
        }
    }
    MessageBoxW(nullptr, text.c_str(), Wide(core::PanelText(core::TextKey::WindowCaption, language)).c_str(),
                MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}

}  // namespace veltrix::win32
