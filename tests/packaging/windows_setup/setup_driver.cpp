// Drives the setup or its uninstaller (NSIS programs) through window messages,
// as a user clicks through their pages: commands one per line on standard
// input, each answered by one line on standard output ("ok [value]" or
// "error why"). Built 32-bit like the setup, so that the tree of components
// can be read in the setup's own memory.
//
//   run COMMANDLINE     runs a program that shows no window (/S) to its end, at most
//                       300 s: "ok EXITCODE" (all 32 bits: Wine gives a Linux
//                       caller only the lowest 8)
//   start COMMANDLINE   starts the program; answers "ok CAPTION" once a window
//                       of it shows
//   texts               the texts of its window in front (a message box while one
//                       shows): the caption, each visible control's text and each
//                       item of the tree of components as "[on] NAME" or
//                       "[off] NAME", joined by " | "
//   click ID            BM_CLICK on the button with that control id in the window in
//                       front (NSIS: 1 next, install and finish, 2 cancel, 3 back;
//                       1 is a message box's OK too)
//   waitfor TEXT        until TEXT is part of the texts, at most 120 s
//   wait                until the program ends, at most 120 s: "ok EXITCODE"
//   quit                ends this program
//
// Texts are UTF-8 with "\\" for a backslash and "\xHH" for codes below 32.
// A wait looks at the windows again every 50 ms, for a bounded time.
#ifndef UNICODE
#define UNICODE
#endif
#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "window_driver.h"

using window_driver::Answer;
using window_driver::TextOf;
using window_driver::Utf8;

namespace {

PROCESS_INFORMATION g_program = {};
constexpr DWORD kLongestWaitMs = 120000;

std::wstring ClassOf(HWND hwnd) {
    wchar_t name[64] = {};
    GetClassNameW(hwnd, name, 64);
    return name;
}

struct Search {
    DWORD pid;
    HWND found;
};

BOOL CALLBACK FrontCandidate(HWND hwnd, LPARAM param) {
    auto *s = reinterpret_cast<Search *>(param);
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    if (pid != s->pid || !IsWindowVisible(hwnd) || !IsWindowEnabled(hwnd)) return TRUE;
    s->found = hwnd;
    return FALSE;
}

// The program's visible, enabled top-level window nearest the top: a modal
// message box disables the window it belongs to.
HWND FrontWindow() {
    Search search = {g_program.dwProcessId, nullptr};
    EnumWindows(FrontCandidate, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// The items of a tree of components, read in the program's memory (a tree
// view's TVM_GETITEM takes a pointer that only that process can follow).
void TreeItems(HWND tree, std::vector<std::wstring> &out) {
    constexpr SIZE_T kTextChars = 512;
    auto *remote = static_cast<char *>(VirtualAllocEx(g_program.hProcess, nullptr, sizeof(TVITEMW) + kTextChars * 2,
                                                      MEM_COMMIT, PAGE_READWRITE));
    if (!remote) {
        out.push_back(L"(tree unreadable)");
        return;
    }
    std::vector<HTREEITEM> pending;
    HTREEITEM item = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0));
    while (item || !pending.empty()) {
        if (!item) {
            item = pending.back();
            pending.pop_back();
        }
        TVITEMW request = {};
        request.mask = TVIF_TEXT | TVIF_STATE | TVIF_HANDLE;
        request.hItem = item;
        request.stateMask = TVIS_STATEIMAGEMASK;
        request.pszText = reinterpret_cast<wchar_t *>(remote + sizeof(TVITEMW));
        request.cchTextMax = int(kTextChars);
        wchar_t text[kTextChars] = {};
        TVITEMW answer = {};
        if (WriteProcessMemory(g_program.hProcess, remote, &request, sizeof request, nullptr) &&
            SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(remote)) &&
            ReadProcessMemory(g_program.hProcess, remote, &answer, sizeof answer, nullptr) &&
            ReadProcessMemory(g_program.hProcess, remote + sizeof(TVITEMW), text, sizeof text - 2, nullptr)) {
            // NSIS's state images: 1 unchecked, 2 checked (3 partly, for groups).
            const UINT image = (answer.state & TVIS_STATEIMAGEMASK) >> 12;
            out.push_back(std::wstring(image == 2 ? L"[on] " : image == 1 ? L"[off] "
                                                                          : L"[?] ") +
                          text);
        }
        HTREEITEM next = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_NEXT,
                                                                  reinterpret_cast<LPARAM>(item)));
        if (next) pending.push_back(next);
        item = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CHILD,
                                                        reinterpret_cast<LPARAM>(item)));
    }
    VirtualFreeEx(g_program.hProcess, remote, 0, MEM_RELEASE);
}

BOOL CALLBACK CollectText(HWND child, LPARAM param) {
    auto &out = *reinterpret_cast<std::vector<std::wstring> *>(param);
    if (!IsWindowVisible(child)) return TRUE;
    if (ClassOf(child) == WC_TREEVIEWW) {
        TreeItems(child, out);
        return TRUE;
    }
    const std::wstring text = TextOf(child);
    if (!text.empty()) out.push_back(text);
    return TRUE;
}

std::string Texts() {
    HWND front = FrontWindow();
    if (!front) return "";
    std::vector<std::wstring> texts = {TextOf(front)};
    EnumChildWindows(front, CollectText, reinterpret_cast<LPARAM>(&texts));
    std::wstring joined;
    for (const auto &t : texts) joined += (joined.empty() ? L"" : L" | ") + t;
    return Utf8(joined);
}

// Waits until `ready` holds, looking again every 50 ms and when the program
// ends; false after kLongestWaitMs.
template <typename Ready>
bool WaitUntil(Ready ready) {
    const ULONGLONG until = GetTickCount64() + kLongestWaitMs;
    bool met = ready();
    while (!met && GetTickCount64() < until) {
        const bool ended = WaitForSingleObject(g_program.hProcess, 50) == WAIT_OBJECT_0;
        met = ready();
        if (ended) break;
    }
    return met;
}

std::string Start(const std::string &commandLine) {
    if (g_program.hProcess) return "error a program runs already";
    std::wstring command = window_driver::Unescape(commandLine);
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &g_program))
        return "error CreateProcess " + std::to_string(GetLastError());
    if (!WaitUntil([] { return FrontWindow() != nullptr; })) {
        DWORD code = STILL_ACTIVE;
        GetExitCodeProcess(g_program.hProcess, &code);
        return "error no window" + (code == STILL_ACTIVE ? std::string() : ", it ended with " + std::to_string(code));
    }
    WaitForInputIdle(g_program.hProcess, kLongestWaitMs);
    return "ok " + window_driver::Escape(TextOf(FrontWindow()));
}

std::string Run(const std::string &commandLine) {
    std::wstring command = window_driver::Unescape(commandLine);
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION program = {};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &program))
        return "error CreateProcess " + std::to_string(GetLastError());
    DWORD code = 0;
    const bool ended = WaitForSingleObject(program.hProcess, 300000) == WAIT_OBJECT_0 &&
                       GetExitCodeProcess(program.hProcess, &code);
    CloseHandle(program.hProcess);
    CloseHandle(program.hThread);
    return ended ? "ok " + std::to_string(code) : "error it did not end within 300 s";
}

std::string Click(int id) {
    HWND front = FrontWindow();
    if (!front) return "error no window";
    HWND button = GetDlgItem(front, id);
    if (!button) return "error no control " + std::to_string(id);
    if (!IsWindowEnabled(button) || !IsWindowVisible(button)) return "error control " + std::to_string(id) + " is off";
    SendMessageW(button, BM_CLICK, 0, 0);
    return "ok";
}

std::string Wait() {
    if (!g_program.hProcess) return "error no program";
    DWORD code = 0;
    if (WaitForSingleObject(g_program.hProcess, kLongestWaitMs) != WAIT_OBJECT_0 ||
        !GetExitCodeProcess(g_program.hProcess, &code))
        return "error the program did not end: " + line_escape::Escape(Texts());
    CloseHandle(g_program.hProcess);
    CloseHandle(g_program.hThread);
    g_program = {};
    return "ok " + std::to_string(code);
}

}  // namespace

int main() {
    std::string command, rest;
    while (window_driver::NextCommand(command, rest)) {
        if (command == "quit") {
            Answer("ok");
            return 0;
        } else if (command == "run") {
            Answer(Run(rest));
        } else if (command == "start") {
            Answer(Start(rest));
        } else if (command == "wait") {
            Answer(Wait());
        } else if (!g_program.hProcess) {
            Answer("error no program");
        } else if (command == "texts") {
            Answer("ok " + line_escape::Escape(Texts()));
        } else if (command == "click") {
            Answer(Click(std::atoi(rest.c_str())));
        } else if (command == "waitfor") {
            const std::string wanted = line_escape::Unescape(rest);
            Answer(WaitUntil([&] { return Texts().find(wanted) != std::string::npos; })
                       ? "ok"
                       : "error not there within 120 s: " + line_escape::Escape(Texts()));
        } else {
            Answer("error unknown command " + command);
        }
    }
    return 0;
}
