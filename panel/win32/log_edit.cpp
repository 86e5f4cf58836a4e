#include "log_edit.h"

#include "wide_text.h"

namespace veltrix::win32 {

void LogEdit::Attach(HWND edit) {
    edit_ = edit;
    SendMessageW(edit_, EM_SETLIMITTEXT, 0, 0);
}

core::Text LogEdit::LogText() const { return WindowText(edit_); }

std::size_t LogEdit::LogLength() const { return size_t(GetWindowTextLengthW(edit_)); }

void LogEdit::SetLogText(const core::Text &text) { SetWindowTextW(edit_, Wide(text).c_str()); }

void LogEdit::InsertAtCaret(const core::Text &text) {
    SendMessageW(edit_, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(Wide(text).c_str()));
}

void LogEdit::PutCaret(std::size_t position) {
    SendMessageW(edit_, EM_SETSEL, WPARAM(position), LPARAM(position));
    SendMessageW(edit_, EM_SCROLLCARET, 0, 0);
}

}  // namespace veltrix::win32
