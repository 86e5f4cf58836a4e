// The window Veltrix, Win32 face: the form of the core's table, wired to the
// panel core (every handler lives there) through window messages.
#ifndef VELTRIX_WIN32_PANEL_WINDOW_H
#define VELTRIX_WIN32_PANEL_WINDOW_H

#include <windows.h>

#include <memory>
#include <string>

#include "dll_tolvex.h"
#include "form_builder.h"
#include "log_edit.h"
#include "options.h"
#include "panel_core.h"
#include "panel_view.h"
#include "worker_runner.h"

namespace veltrix::win32 {

class PanelWindow : private core::PanelView {
public:
    PanelWindow(core::DLL_Tolvex &dll, Options options);
    ~PanelWindow() override;

    // false when the window could not be made: FailedStep() and FailedError() say why.
    bool Create(HINSTANCE instance);
    HWND Handle() const { return hwnd_; }
    const wchar_t *FailedStep() const { return failedStep_; }
    DWORD FailedError() const { return failedError_; }

private:
    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK MacBoxProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                       DWORD_PTR self);
    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
    void BuildControls();
    void Paint();
    void OnCommand(int id, int code);
    void SetLanguage(core::Language language);
    std::wstring Say(core::TextKey key) const;
    HWND Control(std::size_t index) const { return form_.windows.at(index); }

    // core::PanelView
    core::Text BoxText(core::Box box) const override;
    void SetBoxText(core::Box box, const core::Text &text) override;
    void FillList(core::List list, const std::vector<core::Text> &items, int selected) override;
    int ListIndex(core::List list) const override;
    core::Text ListText(core::List list) const override;
    core::LogBox &Log() override { return log_; }
    void CallStarted(const core::Text &what) override;
    void CallEnded() override;
    void ShowActivity();
    void Close();
    bool Fail(const wchar_t *step) {
        failedError_ = GetLastError();
        failedStep_ = step;
        return false;
    }

    core::DLL_Tolvex &dll_;
    core::PanelCore core_;
    Options options_;
    LogEdit log_;
    std::unique_ptr<core::WorkerRunner> runner_;
    core::Text activity_;
    ULONGLONG activityStart_ = 0;
    bool closePending_ = false;
    // Set while no library call runs, for programs that drive the window:
    // "Local\Veltrix_v3.idle.<process id>".
    HANDLE idleEvent_ = nullptr;
    HWND hwnd_ = nullptr;
    const wchar_t *failedStep_ = nullptr;
    DWORD failedError_ = 0;
    int dpi_ = 96;
    std::unique_ptr<FormFonts> fonts_;
    FormControls form_;
};

}  // namespace veltrix::win32

#endif
