// The form Veltrix as data that both faces walk: every control with its
// kind, place and size in twips (1440 per inch; 15 per pixel at 96 dpi), the
// keys of its caption and tooltip in the table of texts, its font, its place
// in the Tab order and what the core calls it by; the menu and the separator
// lines. A face creates the controls in their Tab order (the labels last, or
// first where its toolkit stacks later widgets above) and finds a control by
// its index in kFormControls.
#ifndef VELTRIX_CORE_FORM_TABLE_H
#define VELTRIX_CORE_FORM_TABLE_H

#include <cstddef>
#include <string_view>

#include "panel_texts.h"
#include "panel_view.h"

namespace veltrix::core {

constexpr int kClientWidthTwips = 11445;
constexpr int kClientHeightTwips = 6165;

enum class ControlKind { Label,
                         Box,
                         Button,
                         List,
                         Log };
// Default: the window's 9-point Japanese font; the others "ＭＳ Ｐゴシック"
// 9.75 pt bold, 11.25 pt and 9.75 pt.
enum class FontKind { Default,
                      Heading,
                      Console,
                      Log };
// The button arrays of the form; a member's index goes to the array's handler.
enum class ButtonArray { None,
                         Command1,
                         Command2,
                         Command3,
                         Command4,
                         Command5,
                         Command6,
                         Command7,
                         Command8,
                         Command9 };

struct TwipsRect {
    int left, top, width, height;
};

struct FormControl {
    const char *name;  // as on the form: "Text1(0)", "Command4"
    ControlKind kind;
    TwipsRect place;         // a label's size is the one stored; the label sizes itself to its caption
    TextKey caption;         // labels and buttons
    const char16_t *stored;  // a box's stored text (the same in every language)
    TextKey tip;
    FontKind font;
    int tab;  // place in the Tab order; -1 for a label, which takes no focus
    Box box;
    List list;
    ButtonArray button;
    int index;  // of a button in its array
};

constexpr FormControl Label(const char *name, TwipsRect place, TextKey caption,
                            FontKind font = FontKind::Default) {
    return {name, ControlKind::Label, place, caption, u"", TextKey::None, font, -1, Box(), List(), ButtonArray::None, 0};
}
constexpr FormControl TextBox(const char *name, Box box, TwipsRect place, const char16_t *stored, TextKey tip,
                              int tab, FontKind font = FontKind::Default) {
    return {name, ControlKind::Box, place, TextKey::None, stored, tip, font, tab, box, List(), ButtonArray::None, 0};
}
constexpr FormControl Button(const char *name, ButtonArray array, int index, TwipsRect place, TextKey caption,
                             TextKey tip, int tab) {
    return {name, ControlKind::Button, place, caption, u"", tip, FontKind::Default, tab, Box(), List(), array, index};
}
constexpr FormControl DropList(const char *name, List list, TwipsRect place, int tab) {
    return {name, ControlKind::List, place, TextKey::None, u"", TextKey::None, FontKind::Default, tab, Box(), list,
            ButtonArray::None, 0};
}
constexpr FormControl LogBoxControl(const char *name, TwipsRect place, FontKind font, int tab) {
    return {name, ControlKind::Log, place, TextKey::None, u"", TextKey::None, font, tab, Box(), List(),
            ButtonArray::None, 0};
}

namespace form_rows {
using B = ButtonArray;
using T = TextKey;

// clang-format off
inline constexpr FormControl kControls[] = {
    // Port area, left column.
    Label("Label3(0)", {120, 240, 1965, 180}, T::OutputRowCaption),
    TextBox("Text1(0)", Box::Text1_0, {1080, 120, 735, 390}, u"", T::ByteValueTip, 0),
    Button("Command3(0)", B::Command3, 0, {2160, 120, 1815, 375}, T::Port0Output, T::None, 1),
    Label("Label3(1)", {120, 720, 1965, 180}, T::OutputRowCaption),
    TextBox("Text1(1)", Box::Text1_1, {1080, 600, 735, 390}, u"", T::None, 2),
    Button("Command3(1)", B::Command3, 1, {2160, 600, 1815, 375}, T::Port1Output, T::None, 3),
    Label("Label9(0)", {120, 1200, 1965, 180}, T::OutputRowCaption),
    TextBox("Text8(0)", Box::Text8_0, {1080, 1080, 735, 375}, u"", T::WordValueTip, 4),
    Button("Command7(0)", B::Command7, 0, {2160, 1080, 1815, 375}, T::WordOutput, T::None, 5),
    Button("Command8(0)", B::Command8, 0, {120, 1680, 1935, 375}, T::BitOutput, T::None, 6),
    DropList("Combo2(0)", List::Combo2_0, {2160, 1680, 855, 300}, 7),
    DropList("Combo3", List::Combo3, {3240, 1680, 735, 300}, 8),
    Button("Command3(2)", B::Command3, 2, {120, 2280, 3015, 375}, T::Port0Check, T::None, 9),
    TextBox("Text1(2)", Box::Text1_2, {3240, 2280, 735, 390}, u"Text1", T::None, 10),
    Button("Command3(3)", B::Command3, 3, {120, 2760, 3015, 375}, T::Port1Check, T::None, 11),
    TextBox("Text1(3)", Box::Text1_3, {3240, 2760, 735, 390}, u"Text1", T::None, 12),
    Button("Command7(1)", B::Command7, 1, {120, 3240, 3015, 375}, T::WordCheck, T::None, 13),
    TextBox("Text8(1)", Box::Text8_1, {3240, 3240, 735, 375}, u"Text8", T::WordValueTip, 14),
    Button("Command8(1)", B::Command8, 1, {120, 3840, 2055, 375}, T::BitCheck, T::None, 15),
    DropList("Combo2(1)", List::Combo2_1, {2280, 3840, 855, 300}, 16),
    TextBox("Text9", Box::Text9, {3240, 3840, 735, 375}, u"Text9", T::None, 17),
    Button("Command1(0)", B::Command1, 0, {120, 4680, 1815, 375}, T::Port2Read, T::None, 18),
    Label("Label6(0)", {2040, 4800, 1170, 180}, T::ReadDataCaption),
    TextBox("Text6(0)", Box::Text6_0, {3240, 4680, 735, 390}, u"Text1", T::None, 19),
    Button("Command1(1)", B::Command1, 1, {120, 5160, 1815, 375}, T::Port3Read, T::None, 20),
    Label("Label6(1)", {2040, 5280, 1170, 180}, T::ReadDataCaption),
    TextBox("Text6(1)", Box::Text6_1, {3240, 5160, 735, 390}, u"Text1", T::None, 21),
    Button("Command2(0)", B::Command2, 0, {120, 5640, 1815, 375}, T::WordRead, T::None, 22),
    Label("Label8(0)", {2040, 5760, 1170, 180}, T::ReadDataCaption),
    TextBox("Text7(0)", Box::Text7_0, {3240, 5640, 735, 375}, u"Text7", T::None, 23),
    // Settings area, middle top.
    Label("Label5", {4560, 315, 1305, 195}, T::DelimiterCaption, FontKind::Heading),
    DropList("Combo1", List::Combo1, {6120, 240, 1575, 300}, 24),
    Label("Label7", {4560, 720, 1485, 195}, T::LibraryCaption, FontKind::Heading),
    Button("Command6", B::Command6, 0, {6240, 690, 1455, 255}, T::OpenLibrary, T::None, 25),
    Button("Command9(0)", B::Command9, 0, {4560, 1080, 1575, 375}, T::CurrentPort, T::None, 26),
    TextBox("Text10(0)", Box::Text10_0, {6360, 1080, 975, 270}, u"Text10", T::None, 27),
    Button("Command9(1)", B::Command9, 1, {4560, 1560, 1575, 375}, T::SetPort, T::None, 28),
    DropList("Combo4", List::Combo4, {6360, 1560, 975, 300}, 29),
    // Board address area, right top.
    Label("Label1", {8160, 240, 1365, 195}, T::AddressCaption, FontKind::Heading),
    Label("Label4", {8280, 480, 2070, 180}, T::BoardAddressCaption),
    TextBox("Text2", Box::Text2, {9720, 720, 1575, 270}, u"192.168.16.100", T::AddressTip, 30),
    Button("Command4", B::Command4, 0, {8160, 1080, 3135, 375}, T::SearchByMac, T::SearchTip, 31),
    Label("Label2", {8280, 1560, 975, 180}, T::MacCaption),
    TextBox("Text4", Box::Text4, {9360, 1560, 1935, 270}, u"00-20-4A-BF-35-18", T::MacTip, 32),
    // Console and log, right.
    TextBox("Text5", Box::Text5, {4440, 2160, 5415, 405}, u"*IDN?", T::None, 33, FontKind::Console),
    Button("Command5", B::Command5, 0, {10080, 2160, 1215, 405}, T::SendCommand, T::None, 34),
    LogBoxControl("Text3", {4440, 2760, 6855, 3255}, FontKind::Log, 35),
};
// clang-format on

}  // namespace form_rows

inline constexpr const auto &kFormControls = form_rows::kControls;

inline constexpr std::size_t kFormControlCount = sizeof kFormControls / sizeof kFormControls[0];

struct SeparatorLine {
    int x1, y1, x2, y2;  // twips
    bool dotted;
};

inline constexpr SeparatorLine kSeparatorLines[] = {
    {4200, 0, 4200, 6000, false},      // Line1: port area | the rest
    {120, 2160, 4080, 2160, true},     // Line9: output rows | read-back rows
    {120, 4440, 4080, 4440, false},    // Line7: above the input rows
    {4440, 120, 7800, 120, false},     // Line2
    {4440, 600, 7800, 600, false},     // Line5
    {7920, 0, 7920, 1920, false},      // Line8: settings | board address
    {8040, 120, 11280, 120, false},    // Line6
    {4440, 2040, 11280, 2040, false},  // Line3: above the console
    {4440, 2640, 11280, 2640, false},  // Line4: below the console
};

// The menu, in order; an entry followed by deeper ones is a submenu of them.
enum class MenuCommand { None,
                         Japanese,
                         English,
                         Quit };

struct FormMenuEntry {
    const char *name;
    int depth;  // 0: a title of the menu bar
    TextKey caption;
    MenuCommand command;
};

inline constexpr FormMenuEntry kFormMenu[] = {
    {"mnuFile", 0, TextKey::MenuFile, MenuCommand::None},
    {"mnuLanguage", 1, TextKey::MenuLanguage, MenuCommand::None},
    {"mnuJapanese", 2, TextKey::MenuJapanese, MenuCommand::Japanese},
    {"mnuEnglish", 2, TextKey::MenuEnglish, MenuCommand::English},
    {"mnuQuit", 1, TextKey::MenuQuit, MenuCommand::Quit},
};

inline constexpr std::size_t kFormMenuCount = sizeof kFormMenu / sizeof kFormMenu[0];

// Index in kFormControls of the first control that match accepts; kFormControlCount when there is none.
template <typename Match>
constexpr std::size_t IndexWhere(Match match) {
    std::size_t i = 0;
    while (i < kFormControlCount && !match(kFormControls[i])) ++i;
    return i;
}
constexpr std::size_t IndexOfControl(std::string_view name) {
    return IndexWhere([name](const FormControl &c) { return name == c.name; });
}
constexpr std::size_t IndexOfBox(Box box) {
    return IndexWhere([box](const FormControl &c) { return c.kind == ControlKind::Box && c.box == box; });
}
constexpr std::size_t IndexOfList(List list) {
    return IndexWhere([list](const FormControl &c) { return c.kind == ControlKind::List && c.list == list; });
}
constexpr std::size_t IndexOfButton(ButtonArray array, int index) {
    return IndexWhere([array, index](const FormControl &c) { return c.button == array && c.index == index; });
}
constexpr std::size_t IndexOfLog() {
    return IndexWhere([](const FormControl &c) { return c.kind == ControlKind::Log; });
}
// The caption of a button, the words of what it starts; none for a button not on the form.
constexpr TextKey CaptionOfButton(ButtonArray array, int index) {
    const std::size_t i = IndexOfButton(array, index);
    return i < kFormControlCount ? kFormControls[i].caption : TextKey::None;
}
constexpr std::size_t IndexOfMenu(std::string_view name) {
    std::size_t i = 0;
    while (i < kFormMenuCount && name != kFormMenu[i].name) ++i;
    return i;
}

// Indices of kFormControls in their Tab order, then the labels in table order.
struct CreationOrder {
    std::size_t index[kFormControlCount];
};
constexpr CreationOrder ControlsInTabOrder() {
    CreationOrder order{};
    std::size_t n = 0;
    for (int tab = 0; tab < int(kFormControlCount); ++tab)
        for (std::size_t i = 0; i < kFormControlCount; ++i)
            if (kFormControls[i].tab == tab) order.index[n++] = i;
    for (std::size_t i = 0; i < kFormControlCount; ++i)
        if (kFormControls[i].tab < 0) order.index[n++] = i;
    return order;
}

}  // namespace veltrix::core

#endif
