// The log pane Text3 over a multi-line edit control, as the core's LogBox.
#ifndef VELTRIX_WIN32_LOG_EDIT_H
#define VELTRIX_WIN32_LOG_EDIT_H

#include <windows.h>

#include "panel_view.h"

namespace veltrix::win32 {

class LogEdit : public core::LogBox {
public:
    // The edit control; its 32K bound is lifted (the log bounds itself).
    void Attach(HWND edit);
    core::Text LogText() const override;
    std::size_t LogLength() const override;
    void SetLogText(const core::Text &text) override;
    void InsertAtCaret(const core::Text &text) override;
    void PutCaret(std::size_t position) override;

private:
    HWND edit_ = nullptr;
};

}  // namespace veltrix::win32

#endif
