// Geometry of the panel window in twips (1440 per inch), scaled to pixels by
// the screen's logical DPI, and the window's fonts.
#ifndef VELTRIX_WINDOW_LAYOUT_H
#define VELTRIX_WINDOW_LAYOUT_H

#include <QFont>
#include <QLabel>
#include <QProxyStyle>
#include <QRect>
#include <QWidget>
#include <vector>

#include "form_table.h"

namespace veltrix {

using core::kClientHeightTwips;
using core::kClientWidthTwips;
using core::SeparatorLine;
using core::TwipsRect;

int TwipsToPixels(int twips, qreal dpi);
QRect TwipsToPixels(const TwipsRect &rect, qreal dpi);

// The window's default font: a 9-point Japanese UI font.
QFont DefaultFont();
// A named Japanese font at a size, falling back to installed metric-compatible
// and CJK fonts.
QFont PGothicFont(qreal pointSize, bool bold = false);
// The font of a kind of the form table.
QFont FormFont(core::FontKind kind);

// The client area: draws the separator lines behind the controls.
class FormSurface : public QWidget {
public:
    FormSurface(qreal dpi, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qreal dpi_;
};

// An auto-sized caption laid out for a font whose ideographic space is
// narrower than the installed fallback's: when the caption is wider than its
// stored width, its ideographic spaces shrink (to no less than a third of their
// width) so that the words after them stay where the layout puts them. The
// caption text itself is unchanged.
class FormLabel : public QLabel {
public:
    FormLabel(const QString &caption, int storedWidth, QWidget *parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qreal SpaceAdvance() const;  // of one ideographic space as drawn
    int storedWidth_;
};

// Drop-down lists with a narrow arrow, so that short items such as BIT00 fit
// the narrow lists of the window.
class FormStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex *option,
                         SubControl subControl, const QWidget *widget) const override;
};

}  // namespace veltrix

#endif
