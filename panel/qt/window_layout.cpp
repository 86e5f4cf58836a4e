#include "window_layout.h"

#include <QPainter>
#include <QPen>
#include <QStringList>
#include <QStyleOptionComplex>
#include <cmath>

namespace veltrix {

int TwipsToPixels(int twips, qreal dpi) { return int(std::lround(twips * dpi / 1440.0)); }

QRect TwipsToPixels(const TwipsRect &rect, qreal dpi) {
    const int left = TwipsToPixels(rect.left, dpi);
    const int top = TwipsToPixels(rect.top, dpi);
    // Right and bottom edges are scaled themselves so that neighbours meet.
    return QRect(left, top, TwipsToPixels(rect.left + rect.width, dpi) - left,
                 TwipsToPixels(rect.top + rect.height, dpi) - top);
}

namespace {

QStringList JapaneseFamilies() {
    return {QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("MS PGothic"),
            QStringLiteral("IPAPGothic"), QStringLiteral("IPA Pゴシック"),
            QStringLiteral("Noto Sans CJK JP"), QStringLiteral("Noto Sans JP")};
}

}  // namespace

QFont PGothicFont(qreal pointSize, bool bold) {
    QFont font;
    font.setFamilies(JapaneseFamilies());
    font.setPointSizeF(pointSize);
    font.setBold(bold);
    return font;
}

QFont DefaultFont() { return PGothicFont(9); }

QFont FormFont(core::FontKind kind) {
    switch (kind) {
        case core::FontKind::Heading: return PGothicFont(9.75, true);
        case core::FontKind::Console: return PGothicFont(11.25);
        case core::FontKind::Log: return PGothicFont(9.75);
        case core::FontKind::Default: break;
    }
    return DefaultFont();
}

FormSurface::FormSurface(qreal dpi, QWidget *parent) : QWidget(parent), dpi_(dpi) {}

void FormSurface::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    for (const SeparatorLine &line : core::kSeparatorLines) {
        QPen pen(palette().color(QPalette::WindowText));
        pen.setWidth(1);
        pen.setStyle(line.dotted ? Qt::DotLine : Qt::SolidLine);
        painter.setPen(pen);
        painter.drawLine(TwipsToPixels(line.x1, dpi_), TwipsToPixels(line.y1, dpi_),
                         TwipsToPixels(line.x2, dpi_), TwipsToPixels(line.y2, dpi_));
    }
}

namespace {

const QChar kIdeographicSpace(0x3000);

}  // namespace

FormLabel::FormLabel(const QString &caption, int storedWidth, QWidget *parent)
    : QLabel(caption, parent), storedWidth_(storedWidth) {}

qreal FormLabel::SpaceAdvance() const {
    const QFontMetricsF metrics(font());
    const qreal natural = metrics.horizontalAdvance(kIdeographicSpace);
    const int spaces = int(text().count(kIdeographicSpace));
    if (spaces == 0) return natural;
    const qreal whole = metrics.horizontalAdvance(text());
    if (whole <= storedWidth_) return natural;
    const qreal others = whole - natural * spaces;
    return qBound(natural / 3, (storedWidth_ - others) / spaces, natural);
}

QSize FormLabel::sizeHint() const {
    const QFontMetricsF metrics(font());
    const int spaces = int(text().count(kIdeographicSpace));
    const qreal width = metrics.horizontalAdvance(text()) -
                        spaces * (metrics.horizontalAdvance(kIdeographicSpace) - SpaceAdvance());
    return QSize(int(std::ceil(width)), int(std::ceil(metrics.height())));
}

void FormLabel::paintEvent(QPaintEvent *event) {
    if (!text().contains(kIdeographicSpace)) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    const QFontMetricsF metrics(font());
    const qreal space = SpaceAdvance();
    qreal x = 0;
    const QStringList words = text().split(kIdeographicSpace);
    for (int i = 0; i < words.size(); ++i) {
        if (i > 0) x += space;
        painter.drawText(QPointF(x, metrics.ascent()), words[i]);
        x += metrics.horizontalAdvance(words[i]);
    }
}

QRect FormStyle::subControlRect(ComplexControl control, const QStyleOptionComplex *option,
                                SubControl subControl, const QWidget *widget) const {
    QRect rect = QProxyStyle::subControlRect(control, option, subControl, widget);
    if (control != CC_ComboBox) return rect;
    constexpr int kArrowWidth = 14;
    const QRect frame = option->rect;
    if (subControl == SC_ComboBoxArrow) {
        rect.setLeft(qMax(rect.left(), frame.right() - kArrowWidth));
    } else if (subControl == SC_ComboBoxEditField) {
        rect.setLeft(qMin(rect.left(), frame.left() + 3));
        rect.setRight(qMax(rect.right(), frame.right() - kArrowWidth - 1));
    }
    return rect;
}

}  // namespace veltrix
