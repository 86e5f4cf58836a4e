// Drives a running Veltrix_v3.exe through window messages to its controls:
// the commands come one per line on standard input, each answer is one line
// on standard output ("ok [value]" or "error why"). Every message is sent
// with SendMessage, which returns once the panel has handled it, so each
// answer comes after the panel is done; nothing waits by time.
//
//   start ARGS...          start Veltrix_v3.exe (next to this program) with ARGS, its
//                          standard error ours (a panel that cannot make its window
//                          says why there, and in a message box, which is closed)
//   demo OUTPUT COMMAND... run COMMAND (e.g. cmd /c X:\\demo\\Veltrix_v3-demo.bat) in a job,
//                          its output to the file OUTPUT, and take the Veltrix_v3.exe
//                          that it starts as the panel, also one that comes after COMMAND
//                          has ended (a shortcut opened with start); answers the caption
//   demoend                waits for COMMAND to end, at most 30 s; answers its exit code
//                          and "ended" when no program of the job (the simulator) runs
//   settext NAME TEXT      WM_SETTEXT, then the caret to the end (EM_SETSEL)
//   select NAME INDEX      CB_SETCURSEL and the list's CBN_SELCHANGE
//   click NAME             BM_CLICK
//   char NAME CODE         WM_CHAR with the character code
//   text NAME              the control's text (WM_GETTEXT)
//   menu NAME              the menu entry's WM_COMMAND (mnuEnglish, mnuJapanese, ...)
//   tip NAME               the control's tooltip (TTM_GETTEXTW on the panel's tooltip
//                          window, through memory in the panel's process)
//   extent NAME PT BOLD    width and height in pixels of the control's text in the
//                          form's font of that size (bold 1 or 0), then the face drawn
//   facts                  the window and every control: class, place, style, items
//   stop                   the menu's quit item; answers "gone" once the window is
//                          gone, "open" while it waits for a call
//   wait                   waits for the last panel to end; answers its exit code
//   title                  the window's caption
//   ping                   a harmless message (WM_NULL): answers how many ms the panel took
//   waitidle               waits until no library call runs (the panel's idle event), at most 30 s
//   quit                   ends this program
//
// Texts are UTF-8 with "\\" for a backslash and "\xHH" for codes below 32.
#ifndef UNICODE
#define UNICODE
#endif
#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "control_ids.h"
#include "window_driver.h"

using veltrix::core::kFormControls;
using veltrix::win32::ControlId;
using veltrix::win32::ControlName;
using veltrix::win32::IdOfName;
using window_driver::Answer;
using window_driver::Escape;
using window_driver::TextOf;
using window_driver::Unescape;

namespace {

HWND g_panel = nullptr;
PROCESS_INFORMATION g_process = {};

HWND ControlOf(const std::string &name) {
    const int id = IdOfName(name);
    return id ? GetDlgItem(g_panel, id) : nullptr;
}

const char *NameOf(HWND control) {
    const char *name = ControlName(GetDlgCtrlID(control));
    return name ? name : "?";
}

// The demo's processes: COMMAND and every program it starts, in one job.
HANDLE g_job = nullptr;
PROCESS_INFORMATION g_demo = {};

// The process whose window of class Veltrix becomes the panel; 0: any process of g_job.
DWORD g_watched = 0;

// A message box of the watched program, made before its window: a panel that
// cannot make its window says why in one (and on its standard error).
HWND g_box = nullptr;

// Reports each window as it is made, until the panel's.
void CALLBACK PanelMade(HWINEVENTHOOK, DWORD, HWND hwnd, LONG object, LONG child, DWORD, DWORD) {
    if (g_panel || object != OBJID_WINDOW || child != CHILDID_SELF || !hwnd) return;
    wchar_t cls[64] = {};
    GetClassNameW(hwnd, cls, 64);
    const bool panel = std::wstring(cls) == L"Veltrix";
    if (!panel && std::wstring(cls) != L"#32770") return;
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    if (g_watched) {
        if (pid != g_watched) return;
        if (panel) g_panel = hwnd;
        else g_box = hwnd;
        return;
    }
    HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | SYNCHRONIZE, FALSE, pid);
    BOOL ours = FALSE;
    if (!process || !IsProcessInJob(process, g_job, &ours) || !ours || !panel) {
        if (process) CloseHandle(process);
        if (ours && !panel) g_box = hwnd;
        return;
    }
    g_process = {};
    g_process.hProcess = process;
    g_process.dwProcessId = pid;
    g_panel = hwnd;
}

HWINEVENTHOOK WatchWindows() {
    g_panel = nullptr;
    g_box = nullptr;
    return SetWinEventHook(EVENT_OBJECT_CREATE, EVENT_OBJECT_CREATE, nullptr, PanelMade, 0, 0, WINEVENT_OUTOFCONTEXT);
}

// The number of the demo job's processes that still run.
DWORD JobProcesses() {
    JOBOBJECT_BASIC_ACCOUNTING_INFORMATION info = {};
    if (!g_job || !QueryInformationJobObject(g_job, JobObjectBasicAccountingInformation, &info, sizeof info, nullptr))
        return 0;
    return info.ActiveProcesses;
}

// Until the watched window is there (or `starter` ends; in a demo, once no
// program of its job runs any more), then until the panel's message loop
// first waits; answers the caption. A message box that comes first is closed
// with its OK button: the message waits in the program's queue until the
// box's own loop takes it, however far the box is built when the (after the
// fact) event comes.
std::string AwaitPanel(HWINEVENTHOOK hook, HANDLE starter) {
    const ULONGLONG until = GetTickCount64() + 60000;
    bool boxed = false;
    bool starterRuns = true;
    while (!g_panel) {
        const ULONGLONG now = GetTickCount64();
        if (now >= until) break;
        const DWORD handles = starterRuns ? 1 : 0;
        if (MsgWaitForMultipleObjects(handles, handles ? &starter : nullptr, FALSE, DWORD(until - now), QS_ALLINPUT) ==
                WAIT_OBJECT_0 &&
            handles) {
            starterRuns = false;
            if (g_watched || JobProcesses() == 0) break;
        }
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
        if (g_box && !g_panel) {
            PostMessageW(g_box, WM_COMMAND, IDOK, 0);
            g_box = nullptr;
            boxed = true;
        }
    }
    UnhookWinEvent(hook);
    DWORD code = STILL_ACTIVE;
    GetExitCodeProcess(starter, &code);
    if (!g_panel)
        return "error no window of class Veltrix" +
               (code == STILL_ACTIVE ? std::string() : " (the program ended with " + std::to_string(code) + ")") +
               (boxed ? ", after a message box that the driver closed" : "");
    if (WaitForInputIdle(g_process.hProcess, 60000) != 0) return "error the panel did not start";
    wchar_t caption[64] = {};
    GetWindowTextW(g_panel, caption, 64);
    return "ok " + Escape(caption);
}

std::string Start(const std::string &args) {
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring exe = self;
    exe.erase(exe.find_last_of(L"\\/") + 1);
    exe += L"Veltrix_v3.exe";
    std::wstring command = L"\"" + exe + L"\" " + Unescape(args);
    g_panel = nullptr;
    if (g_process.hProcess) {  // the last panel, quit already: it ends on its own
        CloseHandle(g_process.hProcess);
        CloseHandle(g_process.hThread);
        g_process = {};
    }
    // The panel's standard error is ours: what it says lands in the test's log.
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    HANDLE err = nullptr;
    if (DuplicateHandle(GetCurrentProcess(), GetStdHandle(STD_ERROR_HANDLE), GetCurrentProcess(), &err, 0, TRUE,
                        DUPLICATE_SAME_ACCESS)) {
        si.dwFlags = STARTF_USESTDHANDLES;
        si.hStdError = err;
    }
    const BOOL started = CreateProcessW(exe.c_str(), command.data(), nullptr, nullptr, err != nullptr,
                                        CREATE_SUSPENDED, nullptr, nullptr, &si, &g_process);
    if (err) CloseHandle(err);
    if (!started) return "error CreateProcess " + std::to_string(GetLastError());
    g_watched = g_process.dwProcessId;
    const HWINEVENTHOOK hook = WatchWindows();
    ResumeThread(g_process.hThread);
    if (!hook) return "error SetWinEventHook " + std::to_string(GetLastError());
    return AwaitPanel(hook, g_process.hProcess);
}

std::string Demo(const std::string &rest) {
    if (g_job) return "error a demo runs already";
    const size_t space = rest.find(' ');
    if (space == std::string::npos) return "error demo OUTPUT COMMAND...";
    const std::wstring output = Unescape(rest.substr(0, space));
    std::wstring command = Unescape(rest.substr(space + 1));
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE out = CreateFileW(output.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                             CREATE_ALWAYS, 0, nullptr);
    if (out == INVALID_HANDLE_VALUE) return "error cannot create " + Escape(output);
    g_job = CreateJobObjectW(nullptr, nullptr);
    if (!g_job) return "error CreateJobObject " + std::to_string(GetLastError());
    g_watched = 0;
    const HWINEVENTHOOK hook = WatchWindows();
    if (!hook) return "error SetWinEventHook " + std::to_string(GetLastError());
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = nullptr;
    si.hStdOutput = si.hStdError = out;
    const BOOL started = CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, CREATE_SUSPENDED, nullptr,
                                        nullptr, &si, &g_demo);
    CloseHandle(out);
    if (!started) return "error CreateProcess " + std::to_string(GetLastError());
    if (!AssignProcessToJobObject(g_job, g_demo.hProcess)) return "error AssignProcessToJobObject " + std::to_string(GetLastError());
    ResumeThread(g_demo.hThread);
    return AwaitPanel(hook, g_demo.hProcess);
}

// COMMAND's exit code, then "ended" once no process of the job is left.
std::string DemoEnd() {
    if (!g_job) return "error no demo";
    DWORD code = 0;
    const bool ended = WaitForSingleObject(g_demo.hProcess, 30000) == WAIT_OBJECT_0 &&
                       GetExitCodeProcess(g_demo.hProcess, &code);
    JOBOBJECT_BASIC_ACCOUNTING_INFORMATION info = {};
    if (!QueryInformationJobObject(g_job, JobObjectBasicAccountingInformation, &info, sizeof info, nullptr))
        return "error QueryInformationJobObject " + std::to_string(GetLastError());
    const std::string running = std::to_string(info.ActiveProcesses) + " of " + std::to_string(info.TotalProcesses);
    if (!ended) return "error the demo did not end within 30 s, programs running: " + running;
    return "ok " + std::to_string(code) + (info.ActiveProcesses == 0 ? " ended" : " running " + running);
}

std::string Facts() {
    std::string out;
    RECT client;
    GetClientRect(g_panel, &client);
    RECT frame;
    GetWindowRect(g_panel, &frame);
    RECT work;
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    char line[512];
    std::snprintf(line, sizeof line, "window style=%08lX client=%ldx%ld dpi=%d centre=%ld,%ld work=%ld,%ld menu=%d acp=%u",
                  GetWindowLongW(g_panel, GWL_STYLE), client.right, client.bottom, dpi,
                  (frame.left + frame.right) / 2, (frame.top + frame.bottom) / 2, (work.left + work.right) / 2,
                  (work.top + work.bottom) / 2, GetMenu(g_panel) ? 1 : 0, GetACP());
    out += line;
    for (std::size_t i = 0; i < veltrix::core::kFormControlCount; ++i) {
        const auto &c = kFormControls[i];
        HWND control = GetDlgItem(g_panel, ControlId(i));
        if (!control) {
            out += "\t" + std::string(c.name) + " missing";
            continue;
        }
        wchar_t cls[64] = {};
        GetClassNameW(control, cls, 64);
        RECT r;
        GetWindowRect(control, &r);
        MapWindowPoints(nullptr, g_panel, reinterpret_cast<POINT *>(&r), 2);
        std::snprintf(line, sizeof line, "\t%s %s %ld %ld %ld %ld %08lX", c.name, Escape(cls).c_str(), r.left, r.top,
                      r.right - r.left, r.bottom - r.top, GetWindowLongW(control, GWL_STYLE));
        out += line;
        if (std::wstring(cls) == L"ComboBox") {
            const LRESULT count = SendMessageW(control, CB_GETCOUNT, 0, 0);
            out += " items=" + std::to_string(count) + " selected=" +
                   std::to_string(SendMessageW(control, CB_GETCURSEL, 0, 0));
            for (LRESULT i = 0; i < count; ++i) {
                const LRESULT n = SendMessageW(control, CB_GETLBTEXTLEN, WPARAM(i), 0);
                std::wstring item(size_t(n) + 1, L'\0');
                SendMessageW(control, CB_GETLBTEXT, WPARAM(i), reinterpret_cast<LPARAM>(item.data()));
                item.resize(size_t(n));
                out += " " + Escape(item);
            }
        } else {
            out += " " + Escape(TextOf(control));
        }
    }
    // Tab order from the first control that takes the focus.
    out += "\ttaborder";
    HWND first = GetNextDlgTabItem(g_panel, nullptr, FALSE);
    HWND at = first;
    for (int i = 0; at && i < 64; ++i) {
        out += " " + std::string(NameOf(at));
        at = GetNextDlgTabItem(g_panel, at, FALSE);
        if (at == first) break;
    }
    return "ok " + out;
}

// The control's text measured in the font of the window tables at a size
// (a font handle of the panel's belongs to its process): "ＭＳ Ｐゴシック", the
// Japanese character set, as the system maps it here.
std::string Extent(HWND control, const std::string &size) {
    double points = 0;
    int bold = 0;
    if (std::sscanf(size.c_str(), "%lf %d", &points, &bold) != 2) return "error extent NAME POINTS BOLD";
    HDC dc = CreateCompatibleDC(nullptr);
    const int dpi = GetDeviceCaps(dc, LOGPIXELSY);
    HFONT font = CreateFontW(-MulDiv(int(points * 100 + 0.5), dpi, 7200), 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, FALSE,
                             FALSE, FALSE, SHIFTJIS_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                             VARIABLE_PITCH | FF_SWISS, L"ＭＳ Ｐゴシック");
    HGDIOBJ old = SelectObject(dc, font);
    const std::wstring text = TextOf(control);
    SIZE extent = {};
    GetTextExtentPoint32W(dc, text.c_str(), int(text.size()), &extent);
    wchar_t face[LF_FACESIZE] = {};
    GetTextFaceW(dc, LF_FACESIZE, face);
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(font);
    return "ok " + std::to_string(extent.cx) + " " + std::to_string(extent.cy) + " " + Escape(face);
}

BOOL CALLBACK FindTooltip(HWND hwnd, LPARAM found) {
    wchar_t cls[64] = {};
    GetClassNameW(hwnd, cls, 64);
    if (std::wstring(cls) != TOOLTIPS_CLASSW) return TRUE;
    *reinterpret_cast<HWND *>(found) = hwnd;
    return FALSE;
}

// The tooltip of a control: the tool's text is copied into memory of the
// panel's process, where the tooltip window can write it.
std::string Tip(HWND control) {
    HWND tooltip = nullptr;
    EnumThreadWindows(GetWindowThreadProcessId(g_panel, nullptr), FindTooltip, reinterpret_cast<LPARAM>(&tooltip));
    if (!tooltip) return "error no tooltip window";
    constexpr int kChars = 1024;
    const SIZE_T size = sizeof(TOOLINFOW) + kChars * sizeof(wchar_t);
    auto *remote = static_cast<char *>(
        VirtualAllocEx(g_process.hProcess, nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    if (!remote) return "error VirtualAllocEx " + std::to_string(GetLastError());
    TOOLINFOW tool = {};
    tool.cbSize = sizeof tool;
    tool.hwnd = g_panel;
    tool.uId = reinterpret_cast<UINT_PTR>(control);
    tool.uFlags = TTF_IDISHWND;
    tool.lpszText = reinterpret_cast<wchar_t *>(remote + sizeof tool);
    std::wstring text(kChars, L'\0');
    const bool copied = WriteProcessMemory(g_process.hProcess, remote, &tool, sizeof tool, nullptr) &&
                        WriteProcessMemory(g_process.hProcess, remote + sizeof tool, text.data(), sizeof(wchar_t), nullptr);
    if (copied) SendMessageW(tooltip, TTM_GETTEXTW, kChars, reinterpret_cast<LPARAM>(remote));
    const bool read = copied && ReadProcessMemory(g_process.hProcess, remote + sizeof tool, text.data(),
                                                  kChars * sizeof(wchar_t), nullptr);
    VirtualFreeEx(g_process.hProcess, remote, 0, MEM_RELEASE);
    if (!read) return "error the tooltip could not be read";
    text.resize(wcsnlen(text.c_str(), kChars));
    return "ok " + Escape(text);
}

std::wstring Caption() {
    wchar_t caption[256] = {};
    GetWindowTextW(g_panel, caption, 256);
    return caption;
}

// The panel keeps a named event set while no library call runs.
std::string WaitIdle() {
    const std::wstring name = L"Local\\Veltrix_v3.idle." + std::to_wstring(g_process.dwProcessId);
    HANDLE idle = OpenEventW(SYNCHRONIZE, FALSE, name.c_str());
    if (!idle) return "error no idle event " + std::to_string(GetLastError());
    const DWORD waited = WaitForSingleObject(idle, 30000);
    CloseHandle(idle);
    return waited == WAIT_OBJECT_0 ? "ok" : "error still busy after 30 s: " + Escape(Caption());
}

}  // namespace

int main() {
    std::string command, rest;
    while (window_driver::NextCommand(command, rest)) {
        std::string name = rest.substr(0, rest.find(' '));
        std::string argument = rest.find(' ') == std::string::npos ? "" : rest.substr(rest.find(' ') + 1);

        if (command == "quit") {
            Answer("ok");
            return 0;
        }
        if (command == "start") {
            Answer(Start(rest));
            continue;
        }
        if (command == "demo") {
            Answer(Demo(rest));
            continue;
        }
        if (command == "demoend") {
            Answer(DemoEnd());
            continue;
        }
        if (command == "wait") {
            DWORD code = 0;
            const bool ended = g_process.hProcess && WaitForSingleObject(g_process.hProcess, 30000) == WAIT_OBJECT_0 &&
                               GetExitCodeProcess(g_process.hProcess, &code);
            Answer(ended ? "ok " + std::to_string(code) : "error the panel did not end");
            continue;
        }
        if (!g_panel || !IsWindow(g_panel)) {
            Answer("error no panel");
            continue;
        }
        if (command == "title") {
            Answer("ok " + Escape(Caption()));
            continue;
        }
        if (command == "ping") {
            const ULONGLONG start = GetTickCount64();
            DWORD_PTR result = 0;
            const bool answered = SendMessageTimeoutW(g_panel, WM_NULL, 0, 0, SMTO_NORMAL, 5000, &result) != 0;
            Answer(answered ? "ok " + std::to_string(GetTickCount64() - start) : "error no answer within 5 s");
            continue;
        }
        if (command == "waitidle") {
            Answer(WaitIdle());
            continue;
        }
        if (command == "facts") {
            Answer(Facts());
            continue;
        }
        if (command == "stop") {
            // The quit item destroys the window before SendMessage returns.
            SendMessageW(g_panel, WM_COMMAND, MAKEWPARAM(IdOfName("mnuQuit"), 0), 0);
            Answer(IsWindow(g_panel) ? "ok open" : "ok gone");
            continue;
        }
        if (command == "menu") {
            const int id = IdOfName(name);
            if (id) SendMessageW(g_panel, WM_COMMAND, MAKEWPARAM(id, 0), 0);
            Answer(id ? "ok" : "error no menu entry " + name);
            continue;
        }
        HWND control = ControlOf(name);
        if (!control) {
            Answer("error no control " + name);
            continue;
        }
        if (command == "settext") {
            const std::wstring text = Unescape(argument);
            SendMessageW(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
            const LRESULT n = SendMessageW(control, WM_GETTEXTLENGTH, 0, 0);
            SendMessageW(control, EM_SETSEL, WPARAM(n), LPARAM(n));
            Answer("ok");
        } else if (command == "select") {
            SendMessageW(control, CB_SETCURSEL, WPARAM(std::atoi(argument.c_str())), 0);
            SendMessageW(g_panel, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(control), CBN_SELCHANGE),
                         reinterpret_cast<LPARAM>(control));
            Answer("ok");
        } else if (command == "click") {
            SendMessageW(control, BM_CLICK, 0, 0);
            Answer("ok");
        } else if (command == "char") {
            SendMessageW(control, WM_CHAR, WPARAM(std::atoi(argument.c_str())), 1);
            Answer("ok");
        } else if (command == "text") {
            Answer("ok " + Escape(TextOf(control)));
        } else if (command == "tip") {
            Answer(Tip(control));
        } else if (command == "extent") {
            Answer(Extent(control, argument));
        } else {
            Answer("error unknown command " + command);
        }
    }
    return 0;
}
