// The window's controls, menu and separator lines laid out from the core's
// form table: twips to pixels by the system DPI, the fonts of the table, the
// captions and tooltips from the table of texts in the chosen language.
#ifndef VELTRIX_WIN32_FORM_BUILDER_H
#define VELTRIX_WIN32_FORM_BUILDER_H

#include <windows.h>

#include <vector>

#include "form_table.h"
#include "panel_texts.h"

namespace veltrix::win32 {

int TwipsToPixels(int twips, int dpi);

// The four fonts of the form ("ＭＳ Ｐゴシック", the Japanese character set),
// made for one DPI.
class FormFonts {
public:
    explicit FormFonts(int dpi);
    ~FormFonts();
    FormFonts(const FormFonts &) = delete;
    FormFonts &operator=(const FormFonts &) = delete;
    HFONT Of(core::FontKind kind) const { return fonts_[int(kind)]; }

private:
    HFONT fonts_[4] = {};
};

// The controls of the window by their index in the form table, and the
// tooltip window that shows their tooltips.
struct FormControls {
    std::vector<HWND> windows;
    HWND tooltip = nullptr;
};

// Creates every control of the table as a child of window, in the Tab
// order, then the labels beneath the boxes they leave room for.
FormControls BuildForm(HWND window, const FormFonts &fonts, int dpi, core::Language language);
// Captions (labels sized to them again) and tooltips in a language.
void ShowFormTexts(const FormControls &controls, const FormFonts &fonts, core::Language language);

// The menu bar of the table; each entry's identifier is MenuId of its index.
HMENU BuildMenu(core::Language language);
// The menu's captions in a language, the language entry of it checked.
void ShowMenuTexts(HWND window, core::Language language);

void PaintSeparators(HDC dc, int dpi);

}  // namespace veltrix::win32

#endif
