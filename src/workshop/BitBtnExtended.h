#pragma once

#include <QImage>
#include <QPushButton>

#include <string>

namespace quillon {

class TCommandDetails;

// The picture button of group buttons and command buttons: the group's picture stretched to the
// button's width, with text printed on it.
class TBitBtnExtended : public QPushButton {
    Q_OBJECT

public:
    // Raises when the picture cannot be loaded.
    TBitBtnExtended(QWidget* parent, const std::string& bitmapFile, int width, int height);

    // Prints text with two blanks in front at x in blue Arial, centred on the button's height.
    void printText(const std::string& text, int x, int size);

    QWidget* pickerWindow = nullptr;                 // group buttons: the picker they open
    std::string groupName;                           // group buttons
    const TCommandDetails* commandDetails = nullptr; // command buttons
    const std::string& printedText() const { return printedText_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage glyph_;
    std::string printedText_;
};

} // namespace quillon
