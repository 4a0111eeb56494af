#pragma once

#include <QImage>
#include <QWidget>

#include <functional>
#include <string>

namespace quillon {

// The blue Arial of the text printed on block and button pictures.
QFont pictureFont(int size);
// Prints text with two blanks in front, its top-left corner at (x, y).
void printOnPicture(QImage& picture, const std::string& text, int x, int y, int size);

// The picture control of a script block: a picture with a title printed on it, a dragging mark and
// a dashed highlight frame. It takes the size of its picture.
class TImageExtended : public QWidget {
    Q_OBJECT

public:
    using MouseHandler = std::function<void(TImageExtended&, QMouseEvent&)>;

    // Raises when the picture cannot be loaded.
    TImageExtended(QWidget* parent, const std::string& bitmapFile, const std::string& caption, int left,
                   int top, int width, int height);

    // Prints text with two blanks in front at (x, y) in blue Arial; size 0 fits it to the picture.
    void printText(const std::string& text, int x, int y, int size);
    void printTitle();
    bool getDragging() const { return dragging_; }
    void setDragging(bool on);
    void focusOnMe();
    void focusOffMe();
    bool highlighted() const { return highlighted_; }

    const std::string& caption() const { return caption_; }
    const QImage& picture() const { return picture_; }

    MouseHandler onMouseDown;
    MouseHandler onMouseMove;
    MouseHandler onMouseUp;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QImage picture_;
    QImage backupPicture_; // the titled picture without the highlight
    std::string caption_;
    bool dragging_ = false;
    bool highlighted_ = false;
};

} // namespace quillon
