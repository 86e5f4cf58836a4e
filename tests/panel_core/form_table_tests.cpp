// The core's form table against the form as the panel's tables give it
// (tests/support/expected_form.h): every control's kind, place, Japanese
// caption and tooltip, font and Tab order; the menu and the separator lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "expected_form.h"
#include "form_table.h"
#include "panel_texts.h"

using namespace veltrix::core;

namespace {

std::string Show(const Text &text) { return ToUtf8(text); }

expected_form::Kind KindOf(ControlKind kind) {
    switch (kind) {
        case ControlKind::Label: return expected_form::Kind::Label;
        case ControlKind::Box: return expected_form::Kind::Box;
        case ControlKind::Button: return expected_form::Kind::Button;
        case ControlKind::List: return expected_form::Kind::List;
        case ControlKind::Log: return expected_form::Kind::Log;
    }
    return expected_form::Kind::Label;
}

expected_form::Font FontOf(FontKind font) {
    switch (font) {
        case FontKind::Heading: return {9.75, true};
        case FontKind::Console: return {11.25, false};
        case FontKind::Log: return {9.75, false};
        case FontKind::Default: break;
    }
    return {9, false};
}

TEST(FormTable, EveryControlAsTheFormHasIt) {
    const auto &expected = expected_form::Controls();
    ASSERT_EQ(kFormControlCount, expected.size());
    for (const expected_form::Control &e : expected) {
        const std::size_t i = IndexOfControl(e.name);
        ASSERT_LT(i, kFormControlCount) << e.name;
        const FormControl &c = kFormControls[i];
        EXPECT_EQ(KindOf(c.kind), e.kind) << e.name;
        EXPECT_EQ(c.place.left, e.left) << e.name;
        EXPECT_EQ(c.place.top, e.top) << e.name;
        EXPECT_EQ(c.place.width, e.width) << e.name;
        EXPECT_EQ(c.place.height, e.height) << e.name;
        if (c.kind == ControlKind::Label || c.kind == ControlKind::Button) {
            EXPECT_EQ(Show(PanelText(c.caption, Language::Japanese)), Show(e.text)) << e.name;
        } else if (c.kind == ControlKind::Box && Text(c.stored) != u"") {  // the value boxes get "0" at start-up
            EXPECT_EQ(Show(c.stored), Show(e.text)) << e.name;
        }
        EXPECT_EQ(Show(PanelText(c.tip, Language::Japanese)), Show(e.tip)) << e.name;
        EXPECT_EQ(FontOf(c.font).points, e.font.points) << e.name;
        EXPECT_EQ(FontOf(c.font).bold, e.font.bold) << e.name;
    }
    EXPECT_EQ(kClientWidthTwips, expected_form::kClientWidthTwips);
    EXPECT_EQ(kClientHeightTwips, expected_form::kClientHeightTwips);
    EXPECT_EQ(Show(PanelText(TextKey::WindowCaption, Language::Japanese)), Show(expected_form::kWindowCaption));
}

TEST(FormTable, TabOrder) {
    constexpr CreationOrder order = ControlsInTabOrder();
    std::vector<std::string> focus;
    for (std::size_t i : order.index)
        if (kFormControls[i].tab >= 0) focus.push_back(kFormControls[i].name);
    EXPECT_EQ(focus, expected_form::TabOrder());
    // Then every label, each control once.
    std::vector<bool> seen(kFormControlCount, false);
    for (std::size_t i : order.index) {
        EXPECT_FALSE(seen.at(i)) << kFormControls[i].name;
        seen[i] = true;
    }
}

TEST(FormTable, MenuAndLines) {
    const auto &menu = expected_form::Menu();
    ASSERT_EQ(kFormMenuCount, menu.size());
    for (std::size_t i = 0; i < menu.size(); ++i) {
        EXPECT_EQ(std::string(kFormMenu[i].name), menu[i].name);
        EXPECT_EQ(kFormMenu[i].depth, menu[i].depth) << menu[i].name;
        EXPECT_EQ(Show(PanelText(kFormMenu[i].caption, Language::Japanese)), Show(menu[i].caption)) << menu[i].name;
    }
    const auto &lines = expected_form::SeparatorLines();
    ASSERT_EQ(std::size(kSeparatorLines), lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const SeparatorLine &l = kSeparatorLines[i];
        EXPECT_EQ((std::vector<int>{l.x1, l.y1, l.x2, l.y2, l.dotted}),
                  (std::vector<int>{lines[i].x1, lines[i].y1, lines[i].x2, lines[i].y2, lines[i].dotted}))
            << lines[i].name;
    }
}

}  // namespace
