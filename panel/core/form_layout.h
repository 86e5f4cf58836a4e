// The form's geometry that both faces draw: the client area and the separator
// lines, in twips (1440 per inch; 15 per pixel at 96 dpi).
#ifndef VELTRIX_CORE_FORM_LAYOUT_H
#define VELTRIX_CORE_FORM_LAYOUT_H

namespace veltrix::core {

constexpr int kClientWidthTwips = 11445;
constexpr int kClientHeightTwips = 6165;

struct SeparatorLine {
    int x1, y1, x2, y2;  // twips
    bool dotted;
};

inline constexpr SeparatorLine kSeparatorLines[] = {
    {4200, 0, 4200, 6000, false},     // Line1: port area | the rest
    {120, 2160, 4080, 2160, true},    // Line9: output rows | read-back rows
    {120, 4440, 4080, 4440, false},   // Line7: above the input rows
    {4440, 120, 7800, 120, false},    // Line2
    {4440, 600, 7800, 600, false},    // Line5
    {7920, 0, 7920, 1920, false},     // Line8: settings | board address
    {8040, 120, 11280, 120, false},   // Line6
    {4440, 2040, 11280, 2040, false}, // Line3: above the console
    {4440, 2640, 11280, 2640, false}, // Line4: below the console
};

}  // namespace veltrix::core

#endif
