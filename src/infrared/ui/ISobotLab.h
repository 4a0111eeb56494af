#pragma once

#include <QDialog>

#include <cstdint>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QStatusBar;
class QWidget;

namespace quillon {

class TTransmitObject;

// "i-SOBOT Lab": a 32-bit code edited as one box per bit (box 0 the least significant), parts of it
// rotated, and sent as a raw number through the transmit object. Only a LEGO serial tower sends raw
// numbers; with any other transmitter the window says so instead of sending nothing in silence.
class TfrmISOBOTLab : public QDialog {
    Q_OBJECT

public:
    static constexpr int kBitCount = 32;

    explicit TfrmISOBOTLab(TTransmitObject& transmit, QWidget* parent = nullptr);

    // What the buttons do; each raises what the user is shown.
    // Fills the boxes from the binary string, from box 0 on; spaces are skipped.
    void cmdLoadBinaryStringClick();
    // Sends the boxes' code with the repeat count and duration of their boxes.
    void cmdTransmitClick();
    // Puts the boxes' digits into the binary string box (bytes apart) and appends it to the history.
    void cmdGetBinaryStringClick();
    // Byte 2 (boxes 8 to 15) and bit package B (boxes 24 to 26) as numbers, up (+1) or down (-1),
    // wrapping; package B is transmitted after a change when AutoTransmit is checked.
    void rotateByte2(int step);
    void clearByte2();
    void rotateBitPackageB(int step);
    void clearBitPackageB();
    // A history or saved entry clicked: loaded into the boxes and transmitted.
    void listEntryClicked(const QString& entry);

    // Box 0 always; the others once the window has been shown.
    QLineEdit* bitBox(int index) const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildWindow();
    void createBitBoxes();
    // The field of boxes [first, first + count) as a number, the first box most significant; a box
    // counts as 1 only when it reads "1".
    uint32_t fieldValue(int first, int count) const;
    void setField(int first, int count, uint32_t value);
    void rotateField(int first, int count, int step);
    void autoTransmit();
    void loadHistoryFile();
    void showTransmitterNotice();

    TTransmitObject& transmit_;
    std::vector<QLineEdit*> bits_;
    QWidget* pnlBits_ = nullptr;
    QLineEdit* txtBinaryString_ = nullptr;
    QLineEdit* txtRepeatCount_ = nullptr;
    QLineEdit* txtDurationMS_ = nullptr;
    QCheckBox* chkAutoTransmit_ = nullptr;
    QListWidget* lstHistory_ = nullptr;
    QListWidget* lstSaved_ = nullptr;
    QLabel* lblNoTower_ = nullptr;
    QStatusBar* statusBar_ = nullptr;
    bool activated_ = false;
};

} // namespace quillon
