/*
 * A separate window that draws the classifier's per-category activations as horizontal bars. The
 * bars go into an offscreen image, and each paint event copies that image to the screen.
 * graphActivations clears and redraws the whole image, then schedules a repaint. resizeEvent keeps
 * the image the size of the window and copies the old drawing across, so it stays visible until
 * the next graph.
 */
#include "ActivationsGraph.h"

#include "WiiClassify.h"

#include <QFontMetrics>
#include <QPainter>

namespace quillon {

namespace {

constexpr int kLeftMargin = 10;
// Labels start at x = 10 and bars at x = 200. Bar length is scaled to the image width minus 210,
// so an activation of 1.0 on a 460-pixel image gives a 250-pixel bar ending 10 pixels short of the
// right edge.
constexpr int kBarStart = 200;
constexpr int kBarThickness = 5;

} // namespace

TfrmActivations::TfrmActivations(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName("frmActivations");
    setWindowTitle("Neural Network Activations");
    resize(460, 220);
    image_ = QImage(size(), QImage::Format_RGB32);
    image_.fill(Qt::white);
}

void TfrmActivations::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Any size change, smaller as well, makes a new image at window size with the old drawing at
    // the origin. Shrinking therefore crops the drawing.
    if (image_.size() != size()) {
        QImage larger(size(), QImage::Format_RGB32);
        larger.fill(Qt::white);
        QPainter(&larger).drawImage(0, 0, image_);
        image_ = larger;
    }
}

void TfrmActivations::graphActivations(const TWiiClassify& classifier,
                                       const TPNNValueTypeArray& activations) {
    image_.fill(Qt::white);
    QPainter painter(&image_);
    painter.setFont(font());
    const QFontMetrics metrics(font());
    const int textHeight = metrics.height();
    const int categories = classifier.categories().getCategoryCount();
    // Rows stop at whichever is shorter, the category count or the activation array.
    for (int i = 0; i < categories && static_cast<size_t>(i) < activations.size(); ++i) {
        const int y = i * textHeight + 10;
        painter.setPen(Qt::black);
        painter.drawText(kLeftMargin, y + metrics.ascent(),
                         QString::fromStdString(classifier.IDToCategory(i)));
        // An activation of 0.5 on a 460-pixel image gives (460 - 210) × 0.5 = 125 pixels. A
        // negative activation gives a negative length, which is drawn as 0 below.
        const int length = static_cast<int>((image_.width() - 210) *
                                            static_cast<double>(activations[static_cast<size_t>(i)]));
        // The bar is centred vertically on its label's row.
        const int barY = y + static_cast<int>(textHeight * 0.5);
        painter.fillRect(kBarStart, barY - kBarThickness / 2, std::max(length, 0), kBarThickness,
                         QColor(0, 90, 200));
    }
    update();
}

void TfrmActivations::paintEvent(QPaintEvent*) {
    QPainter(this).drawImage(0, 0, image_);
}

} // namespace quillon
