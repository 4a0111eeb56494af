/*
 * Paints a round lamp at the left with its caption beside it; the setters repaint only when the
 * value really changes.
 */
#include "LedIndicator.h"

#include <QPainter>

namespace quillon {

namespace {

// Lamp diameter in pixels, shared by sizeHint and paintEvent.
constexpr int kLamp = 14;

} // namespace

TLedIndicator::TLedIndicator(const QString& caption, QColor colour, QWidget* parent)
    : QWidget(parent), caption_(caption), colour_(colour) {
    setToolTip(caption.trimmed());
}

void TLedIndicator::setLit(bool lit) {
    if (lit != lit_) {
        lit_ = lit;
        update();
    }
}

void TLedIndicator::setColour(QColor colour) {
    if (colour != colour_) {
        colour_ = colour;
        update();
    }
}

QSize TLedIndicator::sizeHint() const {
    // Width is a 2 px margin, the lamp and a 6 px gap plus the caption; height is the lamp with 4
    // px to spare or the font height, whichever is larger.
    return {kLamp + 8 + fontMetrics().horizontalAdvance(caption_),
            std::max(kLamp + 4, fontMetrics().height())};
}

void TLedIndicator::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRect lamp(2, (height() - kLamp) / 2, kLamp, kLamp);
    painter.setPen(QPen(Qt::darkGray, 1));
    // An unlit lamp shows its own colour at a quarter of its brightness.
    painter.setBrush(lit_ ? colour_ : colour_.darker(400));
    painter.drawEllipse(lamp);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(QRect(lamp.right() + 6, 0, width() - lamp.right() - 6, height()),
                     Qt::AlignVCenter | Qt::AlignLeft, caption_);
}

} // namespace quillon
