/*
 * Draws text and a dashed highlight directly into a block's picture and shows that picture as a
 * widget sized to it. The constructor loads the picture and prints the caption. It then keeps a
 * copy, and focusOffMe returns to that copy to remove the highlight. Mouse presses, moves and
 * releases go only to the handlers the owner has set.
 */
#include "ImageExtended.h"

#include "QuillonError.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

namespace quillon {

QFont pictureFont(int size) {
    QFont font("Arial");
    font.setStyleHint(QFont::SansSerif);
    font.setPointSize(size);
    return font;
}

void printOnPicture(QImage& picture, const std::string& text, int x, int y, int size) {
    QPainter painter(&picture);
    painter.setFont(pictureFont(size));
    painter.setPen(QColor(0, 0, 255));
    // Qt draws text from its baseline, so adding the font ascent puts the top of the text at y.
    painter.drawText(QPoint(x, y + painter.fontMetrics().ascent()), QString::fromStdString("  " + text));
}

TImageExtended::TImageExtended(QWidget* parent, const std::string& bitmapFile, const std::string& caption,
                               int left, int top, int width, int height)
    : QWidget(parent), caption_(caption) {
    // A failed load raises at once, so no control exists without a picture.
    if (!picture_.load(QString::fromStdString(bitmapFile))) {
        throw EQuillonError("(TImageExtended.Create) Unable to load the picture: " + bitmapFile);
    }
    picture_ = picture_.convertToFormat(QImage::Format_RGB32);
    // The picture decides the size; the given one is nominal.
    (void)width;
    (void)height;
    setGeometry(left, top, picture_.width(), picture_.height());
    printTitle();
    // The backup is taken after the title is printed, so removing the highlight keeps the title.
    // Anything printed later is lost, though, because focusOffMe brings back this copy.
    backupPicture_ = picture_;
}

void TImageExtended::printText(const std::string& text, int x, int y, int size) {
    const QString line = QString::fromStdString("  " + text);
    // Fitting starts at 10 points and grows while the line's right end stays within 90% of the
    // picture width, up to 200. It then steps back one size and shrinks until the text height fits
    // within 90% of the picture height, never going below 1. On a 300×23 picture the limits are
    // 270 and 20 pixels.
    if (size == 0) {
        const int widthLimit = static_cast<int>(0.9 * picture_.width());
        const int heightLimit = static_cast<int>(0.9 * picture_.height());
        size = 10;
        while (x + QFontMetrics(pictureFont(size)).horizontalAdvance(line) <= widthLimit && size < 200) {
            ++size;
        }
        --size;
        while (y + QFontMetrics(pictureFont(size)).height() > heightLimit && size > 1) {
            --size;
        }
        size = std::max(size, 1);
    }
    printOnPicture(picture_, text, x, y, size);
    update();
}

void TImageExtended::printTitle() {
    if (!caption_.empty()) {
        printText(caption_, 5, 9, 10);
    }
}

void TImageExtended::setDragging(bool on) {
    dragging_ = on;
}

// The dashes are 3×2 pixel marks every 5 pixels at fixed picture coordinates. They form a frame
// from about (5, 10) to (117, 26) whatever the picture's size. They are painted into picture_
// itself, which is why focusOffMe restores the backup.
void TImageExtended::focusOnMe() {
    QPainter painter(&picture_);
    const QColor red(255, 0, 0);
    for (int i = 0; i < 22; ++i) {
        painter.fillRect(QRect(QPoint(5 + 5 * i, 10), QPoint(7 + 5 * i, 11)), red);
        painter.fillRect(QRect(QPoint(5 + 5 * i, 25), QPoint(7 + 5 * i, 26)), red);
    }
    for (int i = 0; i < 4; ++i) {
        painter.fillRect(QRect(QPoint(5, 10 + 5 * i), QPoint(7, 11 + 5 * i)), red);
        painter.fillRect(QRect(QPoint(115, 10 + 5 * i), QPoint(117, 11 + 5 * i)), red);
    }
    highlighted_ = true;
    update();
}

void TImageExtended::focusOffMe() {
    picture_ = backupPicture_;
    highlighted_ = false;
    update();
}

void TImageExtended::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The widget takes the picture's size in the constructor, so the picture is drawn at 1:1
    // unless the widget is later resized.
    painter.drawImage(rect(), picture_);
}

void TImageExtended::mousePressEvent(QMouseEvent* event) {
    if (onMouseDown) {
        onMouseDown(*this, *event);
    }
}

void TImageExtended::mouseMoveEvent(QMouseEvent* event) {
    if (onMouseMove) {
        onMouseMove(*this, *event);
    }
}

void TImageExtended::mouseReleaseEvent(QMouseEvent* event) {
    if (onMouseUp) {
        onMouseUp(*this, *event);
    }
}

} // namespace quillon
