// What the user is told when the panel cannot make its window.
#ifndef VELTRIX_WIN32_NO_WINDOW_REPORT_H
#define VELTRIX_WIN32_NO_WINDOW_REPORT_H

#include <windows.h>

#include "panel_texts.h"

namespace veltrix::win32 {

// The step that failed and the system's text for its error: in a message box,
// on the standard error stream (which a program that started the panel may
// read) and to a debugger. Without a display the box cannot show, and the
// call returns at once.
void ReportNoWindow(const wchar_t *step, DWORD error, core::Language language);

}  // namespace veltrix::win32

#endif
