// The window Veltrix as its tests expect it, written from the panel's form
// tables: every control with its kind, place and size in twips, its caption or
// start-up text and tooltip (the Japanese texts, exact) and its font; the Tab
// order, the menu and the separator lines. The tests of both faces and of the
// core check the panel against this table, not against the core's own.
#ifndef TOLVEX_TESTS_EXPECTED_FORM_H
#define TOLVEX_TESTS_EXPECTED_FORM_H

#include <string>
#include <vector>

namespace expected_form {

constexpr int kClientWidthTwips = 11445;
constexpr int kClientHeightTwips = 6165;
inline const std::u16string kWindowCaption = u"Veltrix by Ormand";

enum class Kind { Label,
                  Box,
                  Button,
                  List,
                  Log };

struct Font {
    double points;  // 9: the window's default font
    bool bold;
};
constexpr Font kDefaultFont = {9, false};
constexpr Font kHeadingFont = {9.75, true};  // "ＭＳ Ｐゴシック" 9.75 pt bold

struct Control {
    const char *name;
    Kind kind;
    int left, top, width, height;  // twips; a label's size is the stored one, the label sizes itself
    const char16_t *text;          // caption, or a box's text after start-up ("" for the log and the lists)
    const char16_t *tip;           // "" for none
    Font font;
};

// clang-format off
inline const std::vector<Control> &Controls() {
    static const std::vector<Control> controls = {
        // Port area, left column.
        {"Label3(0)", Kind::Label, 120, 240, 1965, 180, u"出力データ　　　　　　　　を", u"", kDefaultFont},
        {"Text1(0)", Kind::Box, 1080, 120, 735, 390, u"0", u"出力データを入力して下さい（０～２５５ の範囲）", kDefaultFont},
        {"Command3(0)", Kind::Button, 2160, 120, 1815, 375, u"Ｐｏｒｔ０ へ出力", u"", kDefaultFont},
        {"Label3(1)", Kind::Label, 120, 720, 1965, 180, u"出力データ　　　　　　　　を", u"", kDefaultFont},
        {"Text1(1)", Kind::Box, 1080, 600, 735, 390, u"0", u"", kDefaultFont},
        {"Command3(1)", Kind::Button, 2160, 600, 1815, 375, u"Ｐｏｒｔ１ へ出力", u"", kDefaultFont},
        {"Label9(0)", Kind::Label, 120, 1200, 1965, 180, u"出力データ　　　　　　　　を", u"", kDefaultFont},
        {"Text8(0)", Kind::Box, 1080, 1080, 735, 375, u"0", u"出力データを入力して下さい（０～６５５３５ の範囲）", kDefaultFont},
        {"Command7(0)", Kind::Button, 2160, 1080, 1815, 375, u"Ｐｏｒｔ０と１ へ出力", u"", kDefaultFont},
        {"Command8(0)", Kind::Button, 120, 1680, 1935, 375, u"ビット単位で出力する", u"", kDefaultFont},
        {"Combo2(0)", Kind::List, 2160, 1680, 855, 300, u"", u"", kDefaultFont},
        {"Combo3", Kind::List, 3240, 1680, 735, 300, u"", u"", kDefaultFont},
        {"Command3(2)", Kind::Button, 120, 2280, 3015, 375, u"Ｐｏｒｔ０ の出力データを確認する", u"", kDefaultFont},
        {"Text1(2)", Kind::Box, 3240, 2280, 735, 390, u"Text1", u"", kDefaultFont},
        {"Command3(3)", Kind::Button, 120, 2760, 3015, 375, u"Ｐｏｒｔ１ の出力データを確認する", u"", kDefaultFont},
        {"Text1(3)", Kind::Box, 3240, 2760, 735, 390, u"Text1", u"", kDefaultFont},
        {"Command7(1)", Kind::Button, 120, 3240, 3015, 375, u"Ｐｏｒｔ０と１ の出力データを確認する", u"", kDefaultFont},
        {"Text8(1)", Kind::Box, 3240, 3240, 735, 375, u"Text8", u"出力データを入力して下さい（０～６５５３５ の範囲）", kDefaultFont},
        {"Command8(1)", Kind::Button, 120, 3840, 2055, 375, u"ビット単位で確認する", u"", kDefaultFont},
        {"Combo2(1)", Kind::List, 2280, 3840, 855, 300, u"", u"", kDefaultFont},
        {"Text9", Kind::Box, 3240, 3840, 735, 375, u"Text9", u"", kDefaultFont},
        {"Command1(0)", Kind::Button, 120, 4680, 1815, 375, u"Ｐｏｒｔ２ 読み取り", u"", kDefaultFont},
        {"Label6(0)", Kind::Label, 2040, 4800, 1170, 180, u"読み取りデータ", u"", kDefaultFont},
        {"Text6(0)", Kind::Box, 3240, 4680, 735, 390, u"Text1", u"", kDefaultFont},
        {"Command1(1)", Kind::Button, 120, 5160, 1815, 375, u"Ｐｏｒｔ３ 読み取り", u"", kDefaultFont},
        {"Label6(1)", Kind::Label, 2040, 5280, 1170, 180, u"読み取りデータ", u"", kDefaultFont},
        {"Text6(1)", Kind::Box, 3240, 5160, 735, 390, u"Text1", u"", kDefaultFont},
        {"Command2(0)", Kind::Button, 120, 5640, 1815, 375, u"Ｐｏｒｔ２と３ 読み取り", u"", kDefaultFont},
        {"Label8(0)", Kind::Label, 2040, 5760, 1170, 180, u"読み取りデータ", u"", kDefaultFont},
        {"Text7(0)", Kind::Box, 3240, 5640, 735, 375, u"Text7", u"", kDefaultFont},
        // Settings area, middle top.
        {"Label5", Kind::Label, 4560, 315, 1305, 195, u"デリミタの選択", u"", kHeadingFont},
        {"Combo1", Kind::List, 6120, 240, 1575, 300, u"", u"", kDefaultFont},
        {"Label7", Kind::Label, 4560, 720, 1485, 195, u"ＤＬＬの使用開始", u"", kHeadingFont},
        {"Command6", Kind::Button, 6240, 690, 1455, 255, u"ＤＬＬ オープン", u"", kDefaultFont},
        {"Command9(0)", Kind::Button, 4560, 1080, 1575, 375, u"現在のポート番号", u"", kDefaultFont},
        {"Text10(0)", Kind::Box, 6360, 1080, 975, 270, u"Text10", u"", kDefaultFont},
        {"Command9(1)", Kind::Button, 4560, 1560, 1575, 375, u"ポート番号の設定", u"", kDefaultFont},
        {"Combo4", Kind::List, 6360, 1560, 975, 300, u"", u"", kDefaultFont},
        // Board address area, right top.
        {"Label1", Kind::Label, 8160, 240, 1365, 195, u"ＩＰアドレス設定", u"", kHeadingFont},
        {"Label4", Kind::Label, 8280, 480, 2070, 180, u"Quillet のIPアドレス", u"", kDefaultFont},
        {"Text2", Kind::Box, 9720, 720, 1575, 270, u"192.168.16.100",
         u"Quillet のＩＰアドレスを入力して下さい。不明の場合はＭＡＣアドレスから探して下さい。", kDefaultFont},
        {"Command4", Kind::Button, 8160, 1080, 3135, 375, u"ＭＡＣアドレスからＩＰアドレスを探す",
         u"Quillet のＩＰアドレスが不明の場合はＭＡＣアドレスから探して下さい。", kDefaultFont},
        {"Label2", Kind::Label, 8280, 1560, 975, 180, u"MACアドレス", u"", kDefaultFont},
        {"Text4", Kind::Box, 9360, 1560, 1935, 270, u"00-20-4A-BF-35-18", u"Quillet のＭＡＣアドレスを入力して下さい。", kDefaultFont},
        // Console and log, right.
        {"Text5", Kind::Box, 4440, 2160, 5415, 405, u"*IDN?", u"", {11.25, false}},
        {"Command5", Kind::Button, 10080, 2160, 1215, 405, u"コマンド送信", u"", kDefaultFont},
        {"Text3", Kind::Log, 4440, 2760, 6855, 3255, u"", u"", {9.75, false}},
    };
    return controls;
}
// clang-format on

// The controls that take the focus, in Tab order: the port column, the
// settings, the address, the console.
inline const std::vector<std::string> &TabOrder() {
    static const std::vector<std::string> order = {
        "Text1(0)", "Command3(0)", "Text1(1)", "Command3(1)", "Text8(0)", "Command7(0)", "Command8(0)",
        "Combo2(0)", "Combo3", "Command3(2)", "Text1(2)", "Command3(3)", "Text1(3)", "Command7(1)",
        "Text8(1)", "Command8(1)", "Combo2(1)", "Text9", "Command1(0)", "Text6(0)", "Command1(1)",
        "Text6(1)", "Command2(0)", "Text7(0)", "Combo1", "Command6", "Command9(0)", "Text10(0)",
        "Command9(1)", "Combo4", "Text2", "Command4", "Text4", "Text5", "Command5", "Text3"};
    return order;
}

struct MenuEntry {
    const char *name;
    int depth;  // 0: the title; 1: its items; 2: the items of a submenu
    const char16_t *caption;
};
// The menu's title, then its items; the language entry names itself in both
// languages and each language in its own.
inline const std::vector<MenuEntry> &Menu() {
    static const std::vector<MenuEntry> menu = {{"mnuFile", 0, u"ファイル(&F)"},
                                                {"mnuLanguage", 1, u"Language / 言語"},
                                                {"mnuJapanese", 2, u"日本語"},
                                                {"mnuEnglish", 2, u"English"},
                                                {"mnuQuit", 1, u"終了(&X)"}};
    return menu;
}

struct Line {
    const char *name;
    int x1, y1, x2, y2;
    bool dotted;
};
inline const std::vector<Line> &SeparatorLines() {
    static const std::vector<Line> lines = {
        {"Line1", 4200, 0, 4200, 6000, false}, {"Line9", 120, 2160, 4080, 2160, true}, {"Line7", 120, 4440, 4080, 4440, false}, {"Line2", 4440, 120, 7800, 120, false}, {"Line5", 4440, 600, 7800, 600, false}, {"Line8", 7920, 0, 7920, 1920, false}, {"Line6", 8040, 120, 11280, 120, false}, {"Line3", 4440, 2040, 11280, 2040, false}, {"Line4", 4440, 2640, 11280, 2640, false}};
    return lines;
}

}  // namespace expected_form

#endif
