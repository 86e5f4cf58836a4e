// Veltrix_v3, Win32 face: the window Veltrix with every control of the window
// tables, laid out from twips by the system DPI, wired to the panel core.
#ifndef UNICODE
#define UNICODE
#endif
#ifndef _UNICODE
#define _UNICODE
#endif
#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>

#include <memory>
#include <string>
#include <vector>

#include "control_ids.h"
#include "dll_tolvex.h"
#include "form_layout.h"
#include "panel_core.h"
#include "panel_view.h"
#include "worker_runner.h"

namespace veltrix::win32 {

namespace {

using core::Text;

constexpr wchar_t kClassName[] = L"Veltrix";
constexpr wchar_t kCaption[] = L"Veltrix by Ormand";
using core::kClientHeightTwips;
using core::kClientWidthTwips;
constexpr DWORD kWindowStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
constexpr UINT kCallFinished = WM_APP + 1;  // posted by the worker after each library call
constexpr UINT_PTR kActivityTimer = 1;

std::wstring Wide(const Text &text) { return std::wstring(text.begin(), text.end()); }
Text FromWide(const std::wstring &text) { return Text(text.begin(), text.end()); }

// ---- Layout ------------------------------------------------------------------

enum class Kind { Label, Box, Button, List, Log };
enum class FontKind { Default, Heading, Console, Log };

struct TwipsRect {
    int left, top, width, height;
};

struct ControlEntry {
    int id;
    Kind kind;
    TwipsRect place;
    const wchar_t *text;  // caption or stored text
    const wchar_t *tip;   // tooltip, or null
    FontKind font;
};

const wchar_t kRowCaption[] = L"出力データ　　　　　　　　を";
const wchar_t kReadData[] = L"読み取りデータ";
const wchar_t kOutputTip[] = L"出力データを入力して下さい（０～２５５ の範囲）";
const wchar_t kWordTip[] = L"出力データを入力して下さい（０～６５５３５ の範囲）";

// Controls that take the focus, in the order of the tables (the Tab order),
// then the labels.
const ControlEntry kControls[] = {
    // Port area, left column.
    {ID_Text1_0, Kind::Box, {1080, 120, 735, 390}, L"", kOutputTip, FontKind::Default},
    {ID_Command3_0, Kind::Button, {2160, 120, 1815, 375}, L"Ｐｏｒｔ０ へ出力", nullptr, FontKind::Default},
    {ID_Text1_1, Kind::Box, {1080, 600, 735, 390}, L"", nullptr, FontKind::Default},
    {ID_Command3_1, Kind::Button, {2160, 600, 1815, 375}, L"Ｐｏｒｔ１ へ出力", nullptr, FontKind::Default},
    {ID_Text8_0, Kind::Box, {1080, 1080, 735, 375}, L"", kWordTip, FontKind::Default},
    {ID_Command7_0, Kind::Button, {2160, 1080, 1815, 375}, L"Ｐｏｒｔ０と１ へ出力", nullptr, FontKind::Default},
    {ID_Command8_0, Kind::Button, {120, 1680, 1935, 375}, L"ビット単位で出力する", nullptr, FontKind::Default},
    {ID_Combo2_0, Kind::List, {2160, 1680, 855, 300}, L"", nullptr, FontKind::Default},
    {ID_Combo3, Kind::List, {3240, 1680, 735, 300}, L"", nullptr, FontKind::Default},
    {ID_Command3_2, Kind::Button, {120, 2280, 3015, 375}, L"Ｐｏｒｔ０ の出力データを確認する", nullptr, FontKind::Default},
    {ID_Text1_2, Kind::Box, {3240, 2280, 735, 390}, L"Text1", nullptr, FontKind::Default},
    {ID_Command3_3, Kind::Button, {120, 2760, 3015, 375}, L"Ｐｏｒｔ１ の出力データを確認する", nullptr, FontKind::Default},
    {ID_Text1_3, Kind::Box, {3240, 2760, 735, 390}, L"Text1", nullptr, FontKind::Default},
    {ID_Command7_1, Kind::Button, {120, 3240, 3015, 375}, L"Ｐｏｒｔ０と１ の出力データを確認する", nullptr, FontKind::Default},
    {ID_Text8_1, Kind::Box, {3240, 3240, 735, 375}, L"Text8", kWordTip, FontKind::Default},
    {ID_Command8_1, Kind::Button, {120, 3840, 2055, 375}, L"ビット単位で確認する", nullptr, FontKind::Default},
    {ID_Combo2_1, Kind::List, {2280, 3840, 855, 300}, L"", nullptr, FontKind::Default},
    {ID_Text9, Kind::Box, {3240, 3840, 735, 375}, L"Text9", nullptr, FontKind::Default},
    {ID_Command1_0, Kind::Button, {120, 4680, 1815, 375}, L"Ｐｏｒｔ２ 読み取り", nullptr, FontKind::Default},
    {ID_Text6_0, Kind::Box, {3240, 4680, 735, 390}, L"Text1", nullptr, FontKind::Default},
    {ID_Command1_1, Kind::Button, {120, 5160, 1815, 375}, L"Ｐｏｒｔ３ 読み取り", nullptr, FontKind::Default},
    {ID_Text6_1, Kind::Box, {3240, 5160, 735, 390}, L"Text1", nullptr, FontKind::Default},
    {ID_Command2_0, Kind::Button, {120, 5640, 1815, 375}, L"Ｐｏｒｔ２と３ 読み取り", nullptr, FontKind::Default},
    {ID_Text7_0, Kind::Box, {3240, 5640, 735, 375}, L"Text7", nullptr, FontKind::Default},
    // Settings area.
    {ID_Combo1, Kind::List, {6120, 240, 1575, 300}, L"", nullptr, FontKind::Default},
    {ID_Command6, Kind::Button, {6240, 690, 1455, 255}, L"ＤＬＬ オープン", nullptr, FontKind::Default},
    {ID_Command9_0, Kind::Button, {4560, 1080, 1575, 375}, L"現在のポート番号", nullptr, FontKind::Default},
    {ID_Text10_0, Kind::Box, {6360, 1080, 975, 270}, L"Text10", nullptr, FontKind::Default},
    {ID_Command9_1, Kind::Button, {4560, 1560, 1575, 375}, L"ポート番号の設定", nullptr, FontKind::Default},
    {ID_Combo4, Kind::List, {6360, 1560, 975, 300}, L"", nullptr, FontKind::Default},
    // Board address area.
    {ID_Text2, Kind::Box, {9720, 720, 1575, 270}, L"192.168.16.100",
     L"Quillet のＩＰアドレスを入力して下さい。不明の場合はＭＡＣアドレスから探して下さい。", FontKind::Default},
    {ID_Command4, Kind::Button, {8160, 1080, 3135, 375}, L"ＭＡＣアドレスからＩＰアドレスを探す",
     L"Quillet のＩＰアドレスが不明の場合はＭＡＣアドレスから探して下さい。", FontKind::Default},
    {ID_Text4, Kind::Box, {9360, 1560, 1935, 270}, L"00-20-4A-BF-35-18",
     L"Quillet のＭＡＣアドレスを入力して下さい。", FontKind::Default},
    // Console and log.
    {ID_Text5, Kind::Box, {4440, 2160, 5415, 405}, L"*IDN?", nullptr, FontKind::Console},
    {ID_Command5, Kind::Button, {10080, 2160, 1215, 405}, L"コマンド送信", nullptr, FontKind::Default},
    {ID_Text3, Kind::Log, {4440, 2760, 6855, 3255}, L"", nullptr, FontKind::Log},
    // Labels, beneath the boxes they leave room for.
    {ID_Label3_0, Kind::Label, {120, 240, 1965, 180}, kRowCaption, nullptr, FontKind::Default},
    {ID_Label3_1, Kind::Label, {120, 720, 1965, 180}, kRowCaption, nullptr, FontKind::Default},
    {ID_Label9_0, Kind::Label, {120, 1200, 1965, 180}, kRowCaption, nullptr, FontKind::Default},
    {ID_Label6_0, Kind::Label, {2040, 4800, 1170, 180}, kReadData, nullptr, FontKind::Default},
    {ID_Label6_1, Kind::Label, {2040, 5280, 1170, 180}, kReadData, nullptr, FontKind::Default},
    {ID_Label8_0, Kind::Label, {2040, 5760, 1170, 180}, kReadData, nullptr, FontKind::Default},
    {ID_Label5, Kind::Label, {4560, 315, 1305, 195}, L"デリミタの選択", nullptr, FontKind::Heading},
    {ID_Label7, Kind::Label, {4560, 720, 1485, 195}, L"ＤＬＬの使用開始", nullptr, FontKind::Heading},
    {ID_Label1, Kind::Label, {8160, 240, 1365, 195}, L"ＩＰアドレス設定", nullptr, FontKind::Heading},
    {ID_Label4, Kind::Label, {8280, 480, 2070, 180}, L"Quillet のIPアドレス", nullptr, FontKind::Default},
    {ID_Label2, Kind::Label, {8280, 1560, 975, 180}, L"MACアドレス", nullptr, FontKind::Default},
};

// ---- Options ------------------------------------------------------------------

struct Options {
    Text address;      // replaces the board address when set
    bool hasAddress = false;
    int port = 0;      // command port of the board, given to the library when it loads
    Text library;      // the library file instead of Tolvex.dll next to the program
    bool responsive = true;  // library calls off the window's thread (--blocking: in it)
};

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

// ---- The window ------------------------------------------------------------------

class LogEdit : public core::LogBox {
public:
    void Attach(HWND edit) { edit_ = edit; }
    Text LogText() const override {
        const int n = GetWindowTextLengthW(edit_);
        std::wstring text(size_t(n) + 1, L'\0');
        const int got = GetWindowTextW(edit_, text.data(), n + 1);
        text.resize(size_t(got > 0 ? got : 0));
        return FromWide(text);
    }
    std::size_t LogLength() const override { return size_t(GetWindowTextLengthW(edit_)); }
    void SetLogText(const Text &text) override { SetWindowTextW(edit_, Wide(text).c_str()); }
    void InsertAtCaret(const Text &text) override {
        SendMessageW(edit_, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(Wide(text).c_str()));
    }
    void PutCaret(std::size_t position) override {
        SendMessageW(edit_, EM_SETSEL, WPARAM(position), LPARAM(position));
        SendMessageW(edit_, EM_SCROLLCARET, 0, 0);
    }

private:
    HWND edit_ = nullptr;
};

class PanelWindow : private core::PanelView {
public:
    PanelWindow(core::DLL_Tolvex &dll, Options options) : dll_(dll), core_(*this, dll), options_(std::move(options)) {}
    ~PanelWindow() {
        for (HFONT font : {defaultFont_, headingFont_, consoleFont_, logFont_})
            if (font) DeleteObject(font);
        if (idleEvent_) CloseHandle(idleEvent_);
    }

    // false when the window could not be made: FailedStep() and FailedError() say why.
    bool Create(HINSTANCE instance);
    HWND Handle() const { return hwnd_; }
    const wchar_t *FailedStep() const { return failedStep_; }
    DWORD FailedError() const { return failedError_; }

private:
    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK MacBoxProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                                       UINT_PTR id, DWORD_PTR self);
    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
    void BuildControls();
    void Paint();
    void OnCommand(int id, int code);

    int Px(int twips) const { return MulDiv(twips, dpi_, 1440); }
    RECT PxRect(const TwipsRect &r) const {
        return RECT{Px(r.left), Px(r.top), Px(r.left + r.width), Px(r.top + r.height)};
    }
    HFONT MakeFont(int hundredthsOfPoint, bool bold) const;
    HWND Control(int id) const { return GetDlgItem(hwnd_, id); }

    // core::PanelView
    Text BoxText(core::Box box) const override;
    void SetBoxText(core::Box box, const Text &text) override;
    void FillList(core::List list, const std::vector<Text> &items, int selected) override;
    int ListIndex(core::List list) const override;
    Text ListText(core::List list) const override;
    core::LogBox &Log() override { return log_; }
    void CallStarted(const Text &what) override;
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
    std::wstring activity_;
    ULONGLONG activityStart_ = 0;
    bool closePending_ = false;
    // Set while no library call runs, for programs that drive the window:
    // "Local\Veltrix_v3.idle.<process id>".
    HANDLE idleEvent_ = nullptr;
    HWND hwnd_ = nullptr;
    HWND tooltip_ = nullptr;
    const wchar_t *failedStep_ = nullptr;
    DWORD failedError_ = 0;
    int dpi_ = 96;
    HFONT defaultFont_ = nullptr, headingFont_ = nullptr, consoleFont_ = nullptr, logFont_ = nullptr;
};

int BoxId(core::Box box) {
    switch (box) {
    case core::Box::Text1_0: return ID_Text1_0;
    case core::Box::Text1_1: return ID_Text1_1;
    case core::Box::Text1_2: return ID_Text1_2;
    case core::Box::Text1_3: return ID_Text1_3;
    case core::Box::Text8_0: return ID_Text8_0;
    case core::Box::Text8_1: return ID_Text8_1;
    case core::Box::Text9: return ID_Text9;
    case core::Box::Text6_0: return ID_Text6_0;
    case core::Box::Text6_1: return ID_Text6_1;
    case core::Box::Text7_0: return ID_Text7_0;
    case core::Box::Text10_0: return ID_Text10_0;
    case core::Box::Text2: return ID_Text2;
    case core::Box::Text4: return ID_Text4;
    case core::Box::Text5: return ID_Text5;
    }
    return 0;
}

int ListId(core::List list) {
    switch (list) {
    case core::List::Combo1: return ID_Combo1;
    case core::List::Combo2_0: return ID_Combo2_0;
    case core::List::Combo2_1: return ID_Combo2_1;
    case core::List::Combo3: return ID_Combo3;
    case core::List::Combo4: return ID_Combo4;
    }
    return 0;
}

Text WindowText(HWND hwnd) {
    const int n = GetWindowTextLengthW(hwnd);
    std::wstring text(size_t(n) + 1, L'\0');
    const int got = GetWindowTextW(hwnd, text.data(), n + 1);
    text.resize(size_t(got > 0 ? got : 0));
    return FromWide(text);
}

Text PanelWindow::BoxText(core::Box box) const { return WindowText(Control(BoxId(box))); }

void PanelWindow::SetBoxText(core::Box box, const Text &text) {
    SetWindowTextW(Control(BoxId(box)), Wide(text).c_str());
}

void PanelWindow::FillList(core::List list, const std::vector<Text> &items, int selected) {
    HWND combo = Control(ListId(list));
    SendMessageW(combo, CB_RESETCONTENT, 0, 0);
    for (const Text &item : items)
        SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Wide(item).c_str()));
    SendMessageW(combo, CB_SETCURSEL, WPARAM(selected), 0);
}

int PanelWindow::ListIndex(core::List list) const {
    return int(SendMessageW(Control(ListId(list)), CB_GETCURSEL, 0, 0));
}

Text PanelWindow::ListText(core::List list) const {
    HWND combo = Control(ListId(list));
    const LRESULT index = SendMessageW(combo, CB_GETCURSEL, 0, 0);
    if (index == CB_ERR) return Text();
    const LRESULT n = SendMessageW(combo, CB_GETLBTEXTLEN, WPARAM(index), 0);
    if (n == CB_ERR) return Text();
    std::wstring text(size_t(n) + 1, L'\0');
    SendMessageW(combo, CB_GETLBTEXT, WPARAM(index), reinterpret_cast<LPARAM>(text.data()));
    text.resize(size_t(n));
    return FromWide(text);
}

HFONT PanelWindow::MakeFont(int hundredthsOfPoint, bool bold) const {
    // "ＭＳ Ｐゴシック", the Japanese character set; the system substitutes where it lacks it.
    return CreateFontW(-MulDiv(hundredthsOfPoint, dpi_, 7200), 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, FALSE,
                       FALSE, FALSE, SHIFTJIS_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                       DEFAULT_QUALITY, VARIABLE_PITCH | FF_SWISS, L"ＭＳ Ｐゴシック");
}

bool PanelWindow::Create(HINSTANCE instance) {
    HDC screen = GetDC(nullptr);
    dpi_ = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
    if (screen) ReleaseDC(nullptr, screen);
    if (dpi_ <= 0) dpi_ = 96;
    const std::wstring idleName = L"Local\\Veltrix_v3.idle." + std::to_wstring(GetCurrentProcessId());
    idleEvent_ = CreateEventW(nullptr, TRUE, TRUE, idleName.c_str());
    defaultFont_ = MakeFont(900, false);
    headingFont_ = MakeFont(975, true);
    consoleFont_ = MakeFont(1125, false);
    logFont_ = MakeFont(975, false);

    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = WindowProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = kClassName;
    if (!RegisterClassExW(&wc)) return Fail(L"RegisterClassExW");

    HMENU menu = CreateMenu();
    HMENU file = CreatePopupMenu();
    AppendMenuW(file, MF_STRING, ID_mnuQuit, L"終了(&X)");
    AppendMenuW(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(file), L"ファイル(&F)");

    // Fixed size: the client area of the tables, the menu bar above it; centred.
    RECT frame = {0, 0, Px(kClientWidthTwips), Px(kClientHeightTwips)};
    AdjustWindowRectEx(&frame, kWindowStyle, TRUE, 0);
    const int width = frame.right - frame.left, height = frame.bottom - frame.top;
    RECT work = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    const int x = work.left + (work.right - work.left - width) / 2;
    const int y = work.top + (work.bottom - work.top - height) / 2;

    SetLastError(0);
    hwnd_ = CreateWindowExW(0, kClassName, kCaption, kWindowStyle, x, y, width, height, nullptr, menu,
                            instance, this);
    if (!hwnd_) {
        Fail(L"CreateWindowExW");
        DestroyMenu(menu);
        return false;
    }
    // The menu bar may wrap or differ in height from the estimate: fit the client area exactly.
    RECT client;
    GetClientRect(hwnd_, &client);
    const int dw = Px(kClientWidthTwips) - (client.right - client.left);
    const int dh = Px(kClientHeightTwips) - (client.bottom - client.top);
    if (dw || dh)
        SetWindowPos(hwnd_, nullptr, x - dw / 2, y - dh / 2, width + dw, height + dh,
                     SWP_NOZORDER | SWP_NOACTIVATE);
    return true;
}

void PanelWindow::BuildControls() {
    HINSTANCE instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(hwnd_, GWLP_HINSTANCE));
    tooltip_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                               WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT, CW_USEDEFAULT,
                               CW_USEDEFAULT, CW_USEDEFAULT, hwnd_, nullptr, instance, nullptr);
    SendMessageW(tooltip_, TTM_SETMAXTIPWIDTH, 0, Px(9000));

    for (const ControlEntry &entry : kControls) {
        const RECT r = PxRect(entry.place);
        const wchar_t *cls = WC_EDITW;
        DWORD style = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS;
        DWORD exStyle = 0;
        int height = r.bottom - r.top;
        switch (entry.kind) {
        case Kind::Label: cls = WC_STATICW; style |= SS_LEFT | SS_NOPREFIX; break;
        case Kind::Box: style |= WS_TABSTOP | ES_AUTOHSCROLL; exStyle = WS_EX_CLIENTEDGE; break;
        case Kind::Button: cls = WC_BUTTONW; style |= WS_TABSTOP | BS_PUSHBUTTON; break;
        case Kind::List:
            cls = WC_COMBOBOXW;
            style |= WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST;  // pick only
            height += Px(3000);  // room for the dropped list
            break;
        case Kind::Log:
            style |= WS_TABSTOP | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN;
            exStyle = WS_EX_CLIENTEDGE;
            break;
        }
        HWND control = CreateWindowExW(exStyle, cls, entry.text, style, r.left, r.top, r.right - r.left,
                                       height, hwnd_, reinterpret_cast<HMENU>(INT_PTR(entry.id)), instance,
                                       nullptr);
        const HFONT font = entry.font == FontKind::Heading   ? headingFont_
                           : entry.font == FontKind::Console ? consoleFont_
                           : entry.font == FontKind::Log     ? logFont_
                                                            : defaultFont_;
        SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);

        if (entry.kind == Kind::Label) {
            // Auto-size: the caption's extent in its font.
            HDC dc = GetDC(control);
            HGDIOBJ old = SelectObject(dc, font);
            SIZE extent = {};
            GetTextExtentPoint32W(dc, entry.text, int(wcslen(entry.text)), &extent);
            SelectObject(dc, old);
            ReleaseDC(control, dc);
            SetWindowPos(control, HWND_BOTTOM, 0, 0, extent.cx, extent.cy, SWP_NOMOVE | SWP_NOACTIVATE);
        } else if (entry.kind == Kind::List) {
            // The closed list as high as the table says.
            RECT now;
            GetWindowRect(control, &now);
            const LRESULT field = SendMessageW(control, CB_GETITEMHEIGHT, WPARAM(-1), 0);
            const int want = r.bottom - r.top;
            if (field > 0 && now.bottom - now.top != want)
                SendMessageW(control, CB_SETITEMHEIGHT, WPARAM(-1), field + want - (now.bottom - now.top));
        } else if (entry.kind == Kind::Log) {
            SendMessageW(control, EM_SETLIMITTEXT, 0, 0);  // no 32K bound: the log bounds itself
            log_.Attach(control);
        }
        if (entry.tip) {
            TOOLINFOW tool = {};
            tool.cbSize = sizeof tool;
            tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
            tool.hwnd = hwnd_;
            tool.uId = reinterpret_cast<UINT_PTR>(control);
            tool.lpszText = const_cast<wchar_t *>(entry.tip);
            SendMessageW(tooltip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
        }
    }
    SetWindowSubclass(Control(ID_Text4), MacBoxProc, 1, reinterpret_cast<DWORD_PTR>(this));

    core_.Form_Load();
    if (options_.responsive) {
        HWND window = hwnd_;
        runner_ = std::make_unique<core::WorkerRunner>([window] { PostMessageW(window, kCallFinished, 0, 0); });
        core_.SetRunner(runner_.get());
    }
    if (options_.hasAddress) SetBoxText(core::Box::Text2, options_.address);
    if (options_.port > 0) {
        const std::wstring port = std::to_wstring(options_.port);
        HWND combo = Control(ID_Combo4);
        LRESULT index = SendMessageW(combo, CB_FINDSTRINGEXACT, WPARAM(-1), reinterpret_cast<LPARAM>(port.c_str()));
        if (index == CB_ERR) index = SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(port.c_str()));
        SendMessageW(combo, CB_SETCURSEL, WPARAM(index), 0);
        const int value = options_.port;
        dll_.SetOnLoaded([value](core::DLL_Tolvex &dll) { dll.En_Set_PortNo(value); });
    }
}

void PanelWindow::Paint() {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd_, &ps);
    HPEN solid = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_WINDOWTEXT));
    HPEN dotted = CreatePen(PS_DOT, 1, GetSysColor(COLOR_WINDOWTEXT));
    SetBkMode(dc, TRANSPARENT);
    HGDIOBJ old = SelectObject(dc, solid);
    for (const core::SeparatorLine &line : core::kSeparatorLines) {
        SelectObject(dc, line.dotted ? dotted : solid);
        MoveToEx(dc, Px(line.x1), Px(line.y1), nullptr);
        LineTo(dc, Px(line.x2), Px(line.y2));
    }
    SelectObject(dc, old);
    DeleteObject(solid);
    DeleteObject(dotted);
    EndPaint(hwnd_, &ps);
}

void PanelWindow::CallStarted(const Text &what) {
    if (idleEvent_) ResetEvent(idleEvent_);
    activity_ = Wide(what);
    activityStart_ = GetTickCount64();
    ShowActivity();
    SetTimer(hwnd_, kActivityTimer, 1000, nullptr);
    SetCursor(LoadCursorW(nullptr, IDC_APPSTARTING));
}

void PanelWindow::CallEnded() {
    KillTimer(hwnd_, kActivityTimer);
    SetWindowTextW(hwnd_, kCaption);
    SetCursor(LoadCursorW(nullptr, IDC_ARROW));
    if (idleEvent_) SetEvent(idleEvent_);
    if (closePending_) DestroyWindow(hwnd_);
}

void PanelWindow::ShowActivity() {
    const ULONGLONG seconds = (GetTickCount64() - activityStart_) / 1000;
    std::wstring title = std::wstring(kCaption) + L" － 実行中：" + activity_ + L"（" + std::to_wstring(seconds) + L" 秒）";
    if (closePending_) title += L" － 終了を待っています";
    SetWindowTextW(hwnd_, title.c_str());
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
    if (id == ID_mnuQuit) {
        Close();
        return;
    }
    if (code != BN_CLICKED) return;
    switch (id) {
    case ID_Command1_0: core_.Command1_Click(0); break;
    case ID_Command1_1: core_.Command1_Click(1); break;
    case ID_Command2_0: core_.Command2_Click(0); break;
    case ID_Command3_0: core_.Command3_Click(0); break;
    case ID_Command3_1: core_.Command3_Click(1); break;
    case ID_Command3_2: core_.Command3_Click(2); break;
    case ID_Command3_3: core_.Command3_Click(3); break;
    case ID_Command7_0: core_.Command7_Click(0); break;
    case ID_Command7_1: core_.Command7_Click(1); break;
    case ID_Command8_0: core_.Command8_Click(0); break;
    case ID_Command8_1: core_.Command8_Click(1); break;
    case ID_Command9_0: core_.Command9_Click(0); break;
    case ID_Command9_1: core_.Command9_Click(1); break;
    case ID_Command4: core_.Command4_Click(); break;
    case ID_Command5: core_.Command5_Click(); break;
    case ID_Command6: core_.Command6_Click(); break;
    default: break;
    }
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
LRESULT CALLBACK PanelWindow::MacBoxProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                                         UINT_PTR, DWORD_PTR selfData) {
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

// When the window cannot be made, the user is told why: the step that failed
// and the system's text for its error, in a message box, on the standard
// error stream (which a program that started the panel may read) and to a
// debugger. Without a display the box cannot show, and the call returns at once.
void ReportNoWindow(const wchar_t *step, DWORD error) {
    wchar_t *system = nullptr;
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                   nullptr, error, 0, reinterpret_cast<wchar_t *>(&system), 0, nullptr);
    std::wstring reason = system ? system : L"";
    if (system) LocalFree(system);
    while (!reason.empty() && (reason.back() == L'\n' || reason.back() == L'\r' || reason.back() == L' '))
        reason.pop_back();
    if (reason.empty()) reason = L"詳細不明";
    const std::wstring text = L"ウィンドウを作成できないため、終了します。\n" + std::wstring(step ? step : L"?") +
                              L" が失敗しました（エラー " + std::to_wstring(error) + L"：" + reason + L"）。";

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
    MessageBoxW(nullptr, text.c_str(), kCaption, MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}

}  // namespace

int Run(HINSTANCE instance, int show) {
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES};
    InitCommonControlsEx(&controls);

    Options options;
    if (!ParseOptions(options)) {
        MessageBoxW(
            nullptr,
            L"Veltrix_v3 [--address IP] [--port N] [--library FILE] [--blocking] [--trace FILE]",
            kCaption, MB_OK | MB_ICONINFORMATION);
        return 2;
    }
    core::DLL_Tolvex dll(options.library);
    auto window = std::make_unique<PanelWindow>(dll, options);
    if (!window->Create(instance)) {
        ReportNoWindow(window->FailedStep(), window->FailedError());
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

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show) {
    return veltrix::win32::Run(instance, show);
}
