#include "form_builder.h"

#include <commctrl.h>

#include "control_ids.h"
#include "wide_text.h"

namespace veltrix::win32 {

using core::ControlKind;
using core::FormControl;
using core::kFormControls;
using core::kFormMenu;
using core::TextKey;

int TwipsToPixels(int twips, int dpi) { return MulDiv(twips, dpi, 1440); }

namespace {

RECT PixelRect(const core::TwipsRect &r, int dpi) {
    return RECT{TwipsToPixels(r.left, dpi), TwipsToPixels(r.top, dpi), TwipsToPixels(r.left + r.width, dpi),
                TwipsToPixels(r.top + r.height, dpi)};
}

HFONT MakeFont(int dpi, int hundredthsOfPoint, bool bold) {
    // The system substitutes where it lacks "ＭＳ Ｐゴシック".
    return CreateFontW(-MulDiv(hundredthsOfPoint, dpi, 7200), 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, FALSE,
                       FALSE, FALSE, SHIFTJIS_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                       DEFAULT_QUALITY, VARIABLE_PITCH | FF_SWISS, L"ＭＳ Ｐゴシック");
}

// Auto-size: the caption's extent in its font.
void FitLabel(HWND label, HFONT font, const std::wstring &caption, UINT zOrder) {
    HDC dc = GetDC(label);
    HGDIOBJ old = SelectObject(dc, font);
    SIZE extent = {};
    GetTextExtentPoint32W(dc, caption.c_str(), int(caption.size()), &extent);
    SelectObject(dc, old);
    ReleaseDC(label, dc);
    SetWindowPos(label, HWND_BOTTOM, 0, 0, extent.cx, extent.cy, SWP_NOMOVE | SWP_NOACTIVATE | zOrder);
}

TOOLINFOW ToolOf(HWND window, HWND control, const std::wstring &tip) {
    TOOLINFOW tool = {};
    tool.cbSize = sizeof tool;
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = window;
    tool.uId = reinterpret_cast<UINT_PTR>(control);
    tool.lpszText = const_cast<wchar_t *>(tip.c_str());
    return tool;
}

}  // namespace

FormFonts::FormFonts(int dpi) {
    fonts_[int(core::FontKind::Default)] = MakeFont(dpi, 900, false);
    fonts_[int(core::FontKind::Heading)] = MakeFont(dpi, 975, true);
    fonts_[int(core::FontKind::Console)] = MakeFont(dpi, 1125, false);
    fonts_[int(core::FontKind::Log)] = MakeFont(dpi, 975, false);
}

FormFonts::~FormFonts() {
    for (HFONT font : fonts_)
        if (font) DeleteObject(font);
}

FormControls BuildForm(HWND window, const FormFonts &fonts, int dpi, core::Language language) {
    HINSTANCE instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(window, GWLP_HINSTANCE));
    FormControls form;
    form.windows.assign(core::kFormControlCount, nullptr);
    form.tooltip = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX,
                                   CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, window, nullptr,
                                   instance, nullptr);
    SendMessageW(form.tooltip, TTM_SETMAXTIPWIDTH, 0, TwipsToPixels(9000, dpi));

    // The Tab order is the order of creation.
    constexpr core::CreationOrder order = core::ControlsInTabOrder();
    for (std::size_t index : order.index) {
        const FormControl &entry = kFormControls[index];
        const RECT r = PixelRect(entry.place, dpi);
        const wchar_t *cls = WC_EDITW;
        DWORD style = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS;
        DWORD exStyle = 0;
        int height = r.bottom - r.top;
        switch (entry.kind) {
            case ControlKind::Label:
                cls = WC_STATICW;
                style |= SS_LEFT | SS_NOPREFIX;
                break;
            case ControlKind::Box:
                style |= WS_TABSTOP | ES_AUTOHSCROLL;
                exStyle = WS_EX_CLIENTEDGE;
                break;
            case ControlKind::Button:
                cls = WC_BUTTONW;
                style |= WS_TABSTOP | BS_PUSHBUTTON;
                break;
            case ControlKind::List:
                cls = WC_COMBOBOXW;
                style |= WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST;  // pick only
                height += TwipsToPixels(3000, dpi);                   // room for the dropped list
                break;
            case ControlKind::Log:
                style |= WS_TABSTOP | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN;
                exStyle = WS_EX_CLIENTEDGE;
                break;
        }
        const std::wstring text =
            entry.caption != TextKey::None ? Wide(core::PanelText(entry.caption, language)) : Wide(entry.stored);
        HWND control = CreateWindowExW(exStyle, cls, text.c_str(), style, r.left, r.top, r.right - r.left, height,
                                       window, reinterpret_cast<HMENU>(INT_PTR(ControlId(index))), instance,
                                       nullptr);
        form.windows[index] = control;
        const HFONT font = fonts.Of(entry.font);
        SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);

        if (entry.kind == ControlKind::Label) {
            FitLabel(control, font, text, 0);
        } else if (entry.kind == ControlKind::List) {
            // The closed list as high as the table says.
            RECT now;
            GetWindowRect(control, &now);
            const LRESULT field = SendMessageW(control, CB_GETITEMHEIGHT, WPARAM(-1), 0);
            const int want = r.bottom - r.top;
            if (field > 0 && now.bottom - now.top != want)
                SendMessageW(control, CB_SETITEMHEIGHT, WPARAM(-1), field + want - (now.bottom - now.top));
        }
        if (entry.tip != TextKey::None) {
            const std::wstring tip = Wide(core::PanelText(entry.tip, language));
            TOOLINFOW tool = ToolOf(window, control, tip);
            SendMessageW(form.tooltip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
        }
    }
    return form;
}

void ShowFormTexts(const FormControls &form, const FormFonts &fonts, core::Language language) {
    for (std::size_t index = 0; index < core::kFormControlCount; ++index) {
        const FormControl &entry = kFormControls[index];
        HWND control = form.windows[index];
        if (entry.caption != TextKey::None) {
            const std::wstring caption = Wide(core::PanelText(entry.caption, language));
            SetWindowTextW(control, caption.c_str());
            if (entry.kind == ControlKind::Label) FitLabel(control, fonts.Of(entry.font), caption, SWP_NOZORDER);
        }
        if (entry.tip != TextKey::None) {
            const std::wstring tip = Wide(core::PanelText(entry.tip, language));
            TOOLINFOW tool = ToolOf(GetParent(control), control, tip);
            SendMessageW(form.tooltip, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
        }
    }
}

namespace {

// The menu that holds each entry, and the entry's place in it.
struct MenuPlace {
    HMENU parent;
    UINT position;
};

// Walks the menu entries of the table under bar: calls visit(index, parent, position, submenu).
template <typename Visit>
void WalkMenu(HMENU bar, Visit visit) {
    std::vector<HMENU> open = {bar};  // the menu of each depth being filled
    std::vector<UINT> counts = {0};
    for (std::size_t i = 0; i < core::kFormMenuCount; ++i) {
        const int depth = kFormMenu[i].depth;
        open.resize(std::size_t(depth) + 1);
        counts.resize(std::size_t(depth) + 1);
        const bool submenu = i + 1 < core::kFormMenuCount && kFormMenu[i + 1].depth > depth;
        HMENU child = visit(i, open.back(), counts.back()++, submenu);
        if (submenu) {
            open.push_back(child);
            counts.push_back(0);
        }
    }
}

UINT LanguageCheck(core::MenuCommand command, core::Language language) {
    const bool english = language == core::Language::English;
    if (command == core::MenuCommand::English) return english ? MF_CHECKED : MF_UNCHECKED;
    if (command == core::MenuCommand::Japanese) return english ? MF_UNCHECKED : MF_CHECKED;
    return 0;
}

}  // namespace

HMENU BuildMenu(core::Language language) {
    HMENU bar = CreateMenu();
    WalkMenu(bar, [language](std::size_t i, HMENU parent, UINT, bool submenu) -> HMENU {
        const std::wstring caption = Wide(core::PanelText(kFormMenu[i].caption, language));
        if (submenu) {
            HMENU child = CreatePopupMenu();
            AppendMenuW(parent, MF_POPUP, reinterpret_cast<UINT_PTR>(child), caption.c_str());
            return child;
        }
        AppendMenuW(parent, MF_STRING | LanguageCheck(kFormMenu[i].command, language), MenuId(i), caption.c_str());
        return nullptr;
    });
    return bar;
}

void ShowMenuTexts(HWND window, core::Language language) {
    WalkMenu(GetMenu(window), [language](std::size_t i, HMENU parent, UINT position, bool submenu) -> HMENU {
        const std::wstring caption = Wide(core::PanelText(kFormMenu[i].caption, language));
        MENUITEMINFOW item = {};
        item.cbSize = sizeof item;
        item.fMask = MIIM_STRING;
        item.dwTypeData = const_cast<wchar_t *>(caption.c_str());
        SetMenuItemInfoW(parent, position, TRUE, &item);
        if (submenu) return GetSubMenu(parent, int(position));
        if (const UINT check = LanguageCheck(kFormMenu[i].command, language))
            CheckMenuItem(parent, position, MF_BYPOSITION | check);
        return nullptr;
    });
    DrawMenuBar(window);
}

void PaintSeparators(HDC dc, int dpi) {
    HPEN solid = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_WINDOWTEXT));
    HPEN dotted = CreatePen(PS_DOT, 1, GetSysColor(COLOR_WINDOWTEXT));
    SetBkMode(dc, TRANSPARENT);
    HGDIOBJ old = SelectObject(dc, solid);
    for (const core::SeparatorLine &line : core::kSeparatorLines) {
        SelectObject(dc, line.dotted ? dotted : solid);
        MoveToEx(dc, TwipsToPixels(line.x1, dpi), TwipsToPixels(line.y1, dpi), nullptr);
        LineTo(dc, TwipsToPixels(line.x2, dpi), TwipsToPixels(line.y2, dpi));
    }
    SelectObject(dc, old);
    DeleteObject(solid);
    DeleteObject(dotted);
}

}  // namespace veltrix::win32
