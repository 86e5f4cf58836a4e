// Whether the captions a face shows fit their controls at the sizes of the
// window tables (tests/support/expected_form.h), each caption measured by the
// face in its own font. A button's caption must leave the button's margin on
// either side and fit its height. A label's caption must fit its stored width
// and, unless it holds ideographic spaces that leave room for a box, end
// before the next control to its right on its rows.
#ifndef TOLVEX_TESTS_CAPTION_FIT_H
#define TOLVEX_TESTS_CAPTION_FIT_H

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "expected_form.h"

namespace caption_fit {

struct Measured {
    std::u16string text;         // the caption as the control shows it
    long width = 0, height = 0;  // pixels, in the control's font
};

inline long Pixels(int twips, double dpi) { return std::lround(twips * dpi / 1440.0); }

// One line for each caption that does not fit; measure is called for every
// label and button. buttonMargin: pixels a button keeps free on either side.
inline std::vector<std::string> Misfits(double dpi, long buttonMargin,
                                        const std::function<Measured(const expected_form::Control &)> &measure) {
    using expected_form::Kind;
    std::vector<std::string> misfits;
    const auto &controls = expected_form::Controls();
    for (const expected_form::Control &c : controls) {
        if (c.kind != Kind::Label && c.kind != Kind::Button) continue;
        const Measured m = measure(c);
        const long left = Pixels(c.left, dpi), top = Pixels(c.top, dpi);
        const long width = Pixels(c.left + c.width, dpi) - left, height = Pixels(c.top + c.height, dpi) - top;
        const std::string size = std::to_string(m.width) + "x" + std::to_string(m.height);
        if (m.text.empty()) misfits.push_back(std::string(c.name) + ": no caption");
        if (c.kind == Kind::Button) {
            if (m.width > width - 2 * buttonMargin || m.height > height)
                misfits.push_back(std::string(c.name) + ": " + size + " in a button of " + std::to_string(width) +
                                  "x" + std::to_string(height) + " less " + std::to_string(buttonMargin) +
                                  " either side");
            continue;
        }
        if (m.width > width) misfits.push_back(std::string(c.name) + ": " + size + " wider than " + std::to_string(width));
        if (m.text.find(u'\u3000') != std::u16string::npos) continue;
        for (const expected_form::Control &other : controls) {
            if (other.kind == Kind::Label || other.left <= c.left) continue;
            const long otherLeft = Pixels(other.left, dpi), otherTop = Pixels(other.top, dpi);
            const long otherBottom = Pixels(other.top + other.height, dpi);
            const bool sameRows = otherTop < top + m.height && top < otherBottom;
            if (sameRows && left + m.width > otherLeft)
                misfits.push_back(std::string(c.name) + ": " + size + " runs under " + other.name);
        }
    }
    return misfits;
}

}  // namespace caption_fit

#endif
