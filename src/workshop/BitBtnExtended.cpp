#include "BitBtnExtended.h"

#include "ImageExtended.h"
#include "QuillonError.h"

#include <QPainter>
#include <QStyleOptionButton>

namespace quillon {

TBitBtnExtended::TBitBtnExtended(QWidget* parent, const std::string& bitmapFile, int width, int height)
    : QPushButton(parent) {
    QImage picture;
    if (!picture.load(QString::fromStdString(bitmapFile))) {
        throw EQuillonError("(TBitBtnExtended.Create) Unable to load the picture: " + bitmapFile);
    }
    // The picture keeps its height (the text position counts on it) and fills the button's width.
    glyph_ = picture.convertToFormat(QImage::Format_RGB32).scaled(width, picture.height());
    resize(width, height);
    setCursor(Qt::PointingHandCursor);
}

void TBitBtnExtended::printText(const std::string& text, int x, int size) {
    const int textHeight = QFontMetrics(pictureFont(size)).height();
    printOnPicture(glyph_, text, x, std::max(0, (height() - textHeight) / 2) + 6, size);
    printedText_ = text;
    update();
}

void TBitBtnExtended::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The glyph is centred on the button's height, as a button draws its picture.
    painter.drawImage(QPoint(0, (height() - glyph_.height()) / 2), glyph_);
    if (isDown()) {
        painter.fillRect(rect(), QColor(0, 0, 0, 40));
    } else if (underMouse()) {
        painter.fillRect(rect(), QColor(255, 255, 255, 50));
    }
    painter.setPen(hasFocus() ? QColor(0, 0, 160) : QColor(90, 90, 90));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

} // namespace quillon
