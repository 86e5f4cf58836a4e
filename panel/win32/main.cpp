// Veltrix_v3, Win32 face: the test panel of an I/O board.
#include <windows.h>
#include <commctrl.h>

#include <memory>

#include "dll_tolvex.h"
#include "no_window_report.h"
#include "options.h"
#include "panel_window.h"
#include "wide_text.h"

namespace veltrix::win32 {

int Run(HINSTANCE instance, int show) {
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES};
    InitCommonControlsEx(&controls);

    Options options;
    if (!ParseOptions(options)) {
        MessageBoxW(nullptr, Wide(core::PanelText(core::TextKey::Usage, options.language)).c_str(),
                    Wide(core::PanelText(core::TextKey::WindowCaption, options.language)).c_str(),
                    MB_OK | MB_ICONINFORMATION);
        return 2;
    }
    core::DLL_Tolvex dll(options.library);
    auto window = std::make_unique<PanelWindow>(dll, options);
    if (!window->Create(instance)) {
        ReportNoWindow(window->FailedStep(), window->FailedError(), options.language);
        return 1;
    }
    ShowWindow(window->Handle(), show);
    UpdateWindow(window->Handle());

    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        if (IsDialogMessageW(window->Handle(), &msg)) continue;  // Tab order
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return int(msg.wParam);
}

}  // namespace veltrix::win32

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show) { return veltrix::win32::Run(instance, show); }
