#include "panel_window.h"

#include <commctrl.h>

#include "control_ids.h"
#include "form_table.h"
#include "wide_text.h"

namespace veltrix::win32 {

namespace {

using core::Text;
using core::TextKey;

constexpr wchar_t kClassName[] = L"Veltrix";
constexpr DWORD kWindowStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
constexpr UINT kCallFinished = WM_APP + 1;  // posted by the worker after each library call
constexpr UINT_PTR kActivityTimer = 1;

}  // namespace

PanelWindow::PanelWindow(core::DLL_Tolvex &dll, Options options)
    : dll_(dll), core_(*this, dll), options_(std::move(options)) {
    core_.SetLanguage(options_.language);
}

PanelWindow::~PanelWindow() {
    if (idleEvent_) CloseHandle(idleEvent_);
}

std::wstring PanelWindow::Say(TextKey key) const { return Wide(core::PanelText(key, core_.CurrentLanguage())); }

Text PanelWindow::BoxText(core::Box box) const { return WindowText(Control(core::IndexOfBox(box))); }

void PanelWindow::SetBoxText(core::Box box, const Text &text) {
    SetWindowTextW(Control(core::IndexOfBox(box)), Wide(text).c_str());
}

void PanelWindow::FillList(core::List list, const std::vector<Text> &items, int selected) {
    HWND combo = Control(core::IndexOfList(list));
    SendMessageW(combo, CB_RESETCONTENT, 0, 0);
    for (const Text &item : items)
        SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Wide(item).c_str()));
    SendMessageW(combo, CB_SETCURSEL, WPARAM(selected), 0);
}

int PanelWindow::ListIndex(core::List list) const {
    return int(SendMessageW(Control(core::IndexOfList(list)), CB_GETCURSEL, 0, 0));
}

Text PanelWindow::ListText(core::List list) const {
    HWND combo = Control(core::IndexOfList(list));
    const LRESULT index = SendMessageW(combo, CB_GETCURSEL, 0, 0);
    if (index == CB_ERR) return Text();
    const LRESULT n = SendMessageW(combo, CB_GETLBTEXTLEN, WPARAM(index), 0);
    if (n == CB_ERR) return Text();
    std::wstring text(size_t(n) + 1, L'\0');
    SendMessageW(combo, CB_GETLBTEXT, WPARAM(index), reinterpret_cast<LPARAM>(text.data()));
    text.resize(size_t(n));
    return FromWide(text);
}

bool PanelWindow::Create(HINSTANCE instance) {
    HDC screen = GetDC(nullptr);
    dpi_ = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
    if (screen) ReleaseDC(nullptr, screen);
    if (dpi_ <= 0) dpi_ = 96;
    const std::wstring idleName = L"Local\\Veltrix_v3.idle." + std::to_wstring(GetCurrentProcessId());
    idleEvent_ = CreateEventW(nullptr, TRUE, TRUE, idleName.c_str());
    fonts_ = std::make_unique<FormFonts>(dpi_);

    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = WindowProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = kClassName;
    if (!RegisterClassExW(&wc)) return Fail(L"RegisterClassExW");

    HMENU menu = BuildMenu(core_.CurrentLanguage());

    // Fixed size: the client area of the tables, the menu bar above it; centred.
    const int clientWidth = TwipsToPixels(core::kClientWidthTwips, dpi_);
    const int clientHeight = TwipsToPixels(core::kClientHeightTwips, dpi_);
    RECT frame = {0, 0, clientWidth, clientHeight};
    AdjustWindowRectEx(&frame, kWindowStyle, TRUE, 0);
    const int width = frame.right - frame.left, height = frame.bottom - frame.top;
    RECT work = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    const int x = work.left + (work.right - work.left - width) / 2;
    const int y = work.top + (work.bottom - work.top - height) / 2;

    SetLastError(0);
    hwnd_ = CreateWindowExW(0, kClassName, Say(TextKey::WindowCaption).c_str(), kWindowStyle, x, y, width, height,
                            nullptr, menu, instance, this);
    if (!hwnd_) {
        Fail(L"CreateWindowExW");
        DestroyMenu(menu);
        return false;
    }
    // The menu bar may wrap or differ in height from the estimate: fit the client area exactly.
    RECT client;
    GetClientRect(hwnd_, &client);
    const int dw = clientWidth - (client.right - client.left);
    const int dh = clientHeight - (client.bottom - client.top);
    if (dw || dh)
        SetWindowPos(hwnd_, nullptr, x - dw / 2, y - dh / 2, width + dw, height + dh, SWP_NOZORDER | SWP_NOACTIVATE);
    return true;
}

void PanelWindow::BuildControls() {
    form_ = BuildForm(hwnd_, *fonts_, dpi_, core_.CurrentLanguage());
    log_.Attach(Control(core::IndexOfLog()));
    SetWindowSubclass(Control(core::IndexOfBox(core::Box::Text4)), MacBoxProc, 1, reinterpret_cast<DWORD_PTR>(this));

    core_.Form_Load();
    if (options_.responsive) {
        HWND window = hwnd_;
        runner_ = std::make_unique<core::WorkerRunner>([window] { PostMessageW(window, kCallFinished, 0, 0); });
        core_.SetRunner(runner_.get());
    }
    if (options_.hasAddress) SetBoxText(core::Box::Text2, options_.address);
    if (options_.port > 0) {
        const std::wstring port = std::to_wstring(options_.port);
        HWND combo = Control(core::IndexOfList(core::List::Combo4));
        LRESULT index = SendMessageW(combo, CB_FINDSTRINGEXACT, WPARAM(-1), reinterpret_cast<LPARAM>(port.c_str()));
        if (index == CB_ERR) index = SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(port.c_str()));
        SendMessageW(combo, CB_SETCURSEL, WPARAM(index), 0);
        const int value = options_.port;
        dll_.SetOnLoaded([value](core::DLL_Tolvex &dll) { dll.En_Set_PortNo(value); });
    }
}

void PanelWindow::SetLanguage(core::Language language) {
    core_.SetLanguage(language);
    ShowFormTexts(form_, *fonts_, language);
    ShowMenuTexts(hwnd_, language);
    if (core_.Busy()) ShowActivity();
    else SetWindowTextW(hwnd_, Say(TextKey::WindowCaption).c_str());
}

void PanelWindow::Paint() {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd_, &ps);
    PaintSeparators(dc, dpi_);
    EndPaint(hwnd_, &ps);
}

void PanelWindow::CallStarted(const Text &what) {
    if (idleEvent_) ResetEvent(idleEvent_);
    activity_ = what;
    activityStart_ = GetTickCount64();
    ShowActivity();
    SetTimer(hwnd_, kActivityTimer, 1000, nullptr);
    SetCursor(LoadCursorW(nullptr, IDC_APPSTARTING));
}

void PanelWindow::CallEnded() {
    KillTimer(hwnd_, kActivityTimer);
    SetWindowTextW(hwnd_, Say(TextKey::WindowCaption).c_str());
    SetCursor(LoadCursorW(nullptr, IDC_ARROW));
    if (idleEvent_) SetEvent(idleEvent_);
    if (closePending_) DestroyWindow(hwnd_);
}

void PanelWindow::ShowActivity() {
    const ULONGLONG seconds = (GetTickCount64() - activityStart_) / 1000;
    const core::Language language = core_.CurrentLanguage();
    Text title = core::PanelText(TextKey::WindowCaption, language) +
                 core::FormatText(TextKey::TitleRunning, language, {activity_, core::Decimal((long long)seconds)});
    if (closePending_) title += core::PanelText(TextKey::TitleQuitWaits, language);
    SetWindowTextW(hwnd_, Wide(title).c_str());
}

// While a call runs, quitting waits for it: the window closes when it returns.
void PanelWindow::Close() {
    if (core_.Busy()) {
        closePending_ = true;
        ShowActivity();
        return;
    }
    DestroyWindow(hwnd_);
}

void PanelWindow::OnCommand(int id, int code) {
    const int menu = id - kFirstMenuId;
    if (menu >= 0 && menu < int(core::kFormMenuCount)) {
        switch (core::kFormMenu[menu].command) {
            case core::MenuCommand::Quit: Close(); break;
            case core::MenuCommand::Japanese: SetLanguage(core::Language::Japanese); break;
            case core::MenuCommand::English: SetLanguage(core::Language::English); break;
            case core::MenuCommand::None: break;
        }
        return;
    }
    const int control = id - kFirstControlId;
    if (code != BN_CLICKED || control < 0 || control >= int(core::kFormControlCount)) return;
    const core::FormControl &entry = core::kFormControls[control];
    if (entry.kind == core::ControlKind::Button) core_.Click(entry.button, entry.index);
}

LRESULT PanelWindow::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CREATE: BuildControls(); return 0;
        case WM_PAINT: Paint(); return 0;
        case WM_COMMAND: OnCommand(LOWORD(wParam), HIWORD(wParam)); return 0;
        case WM_CLOSE: Close(); return 0;
        case kCallFinished:
            if (runner_) runner_->DeliverFinished();
            return 0;
        case WM_TIMER:
            if (wParam == kActivityTimer) ShowActivity();
            return 0;
        case WM_SETCURSOR:
            if (core_.Busy() && LOWORD(lParam) == HTCLIENT) {
                SetCursor(LoadCursorW(nullptr, IDC_APPSTARTING));
                return TRUE;
            }
            return DefWindowProcW(hwnd_, message, wParam, lParam);
        case WM_DESTROY:
            KillTimer(hwnd_, kActivityTimer);
            PostQuitMessage(0);
            return 0;
        default: return DefWindowProcW(hwnd_, message, wParam, lParam);
    }
}

LRESULT CALLBACK PanelWindow::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto *self = static_cast<PanelWindow *>(reinterpret_cast<CREATESTRUCTW *>(lParam)->lpCreateParams);
        self->hwnd_ = hwnd;
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto *self = reinterpret_cast<PanelWindow *>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (!self) return DefWindowProcW(hwnd, message, wParam, lParam);
    return self->Handle(message, wParam, lParam);
}

// The key filter of Text4: each typed character goes through the core, which
// drops it, lets it through or replaces it; Enter searches.
LRESULT CALLBACK PanelWindow::MacBoxProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                         DWORD_PTR selfData) {
    auto *self = reinterpret_cast<PanelWindow *>(selfData);
    if (message == WM_GETDLGCODE && lParam) {
        const MSG *msg = reinterpret_cast<const MSG *>(lParam);
        if (msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN)
            return DefSubclassProc(hwnd, message, wParam, lParam) | DLGC_WANTMESSAGE;
    }
    if (message == WM_CHAR) {
        int key = int(wParam);
        self->core_.Text4_KeyPress(key);
        if (key == 0) return 0;
        wParam = WPARAM(key);
    }
    if (message == WM_NCDESTROY) RemoveWindowSubclass(hwnd, MacBoxProc, 1);
    return DefSubclassProc(hwnd, message, wParam, lParam);
}

}  // namespace veltrix::win32
