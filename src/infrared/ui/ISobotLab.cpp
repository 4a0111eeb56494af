/*
 * A dialog for composing a raw code one bit box per bit and sending it through the transmit
 * object's integer path. Boxes are edited directly or loaded from a binary string. Two fields,
 * byte 2 and bit package B, step up or down with wrap-around. Each Get Binary String adds the
 * string to the history list, and clicking a history or saved entry loads and transmits it. Button
 * work runs through the error reporter.
 */
#include "ISobotLab.h"

#include "Conversions.h"
#include "ExceptionDialog.h"
#include "FileHelpers.h"
#include "InfraredDevice.h"
#include "QuillonError.h"
#include "TextHelpers.h"
#include "TransmitObject.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace quillon {

namespace {

// Field positions are bit indexes: byte 2 is bits 8 to 15, package B bits 24 to 26.
constexpr int kByte2First = 8;
constexpr int kByte2Count = 8;
constexpr int kPackageBFirst = 24;
constexpr int kPackageBCount = 3;
// Room above the boxes for their bit numbers.
constexpr int kBitNumberHeight = 14;

// True for the boxes drawn red: e.g. 8 and 15 are in, 16 is out, 24 to 26 are in.
bool isHighlighted(int index) {
    return (index >= kByte2First && index < kByte2First + kByte2Count) ||
           (index >= kPackageBFirst && index < kPackageBFirst + kPackageBCount);
}

// Every bit and number box is read trimmed, so surrounding spaces don't count.
std::string text(const QLineEdit* box) {
    return trim(box->text().toStdString());
}

// Runs a button's work; what it raises goes to the error report.
void reported(const std::function<void()>& action) {
    TExceptionHandler::reportErrorsOf(action);
}

} // namespace

TfrmISOBOTLab::TfrmISOBOTLab(TTransmitObject& transmit, QWidget* parent)
    : QDialog(parent), transmit_(transmit) {
    setObjectName("frmISOBOTLab");
    setWindowTitle("i-SOBOT Lab");
    setWindowFlag(Qt::Window);
    buildWindow();
}

QLineEdit* TfrmISOBOTLab::bitBox(int index) const {
    return index >= 0 && index < static_cast<int>(bits_.size()) ? bits_[static_cast<size_t>(index)] : nullptr;
}

void TfrmISOBOTLab::buildWindow() {
    auto* layout = new QVBoxLayout(this);
    lblNoTower_ = new QLabel(this);
    lblNoTower_->setObjectName("lblNoTower");
    lblNoTower_->setWordWrap(true);
    lblNoTower_->setStyleSheet("QLabel { color: #a00000; font-weight: bold; }");
    lblNoTower_->hide();
    layout->addWidget(lblNoTower_);

    auto* hint = new QLabel("Bit 0, the least significant, is on the left. Red: byte 2 (bits 8 to 15) and "
                            "bit package B (bits 24 to 26).",
                            this);
    hint->setWordWrap(true);
    layout->addWidget(hint);
    pnlBits_ = new QWidget(this);
    pnlBits_->setObjectName("pnlBits");
    // Only box 0 exists at first. createBitBoxes copies its geometry, alignment and length limit
    // for the rest on first show, so it must stay first in bits_.
    auto* box0 = new QLineEdit("0", pnlBits_);
    box0->setObjectName("txtBit0");
    box0->setAlignment(Qt::AlignCenter);
    box0->setMaxLength(1);
    box0->setGeometry(0, kBitNumberHeight, 22, 24);
    bits_.push_back(box0);
    // The panel is sized for every box at once: each takes its width plus a 2-pixel gap, under the
    // row for bit numbers; with 22-pixel boxes each adds 24 pixels.
    pnlBits_->setFixedSize(kBitCount * (box0->width() + 2), kBitNumberHeight + box0->height());
    layout->addWidget(pnlBits_);

    auto* stringRow = new QHBoxLayout();
    stringRow->addWidget(new QLabel("Binary String", this));
    // Loading this string sets the first 32 boxes in order.
    txtBinaryString_ = new QLineEdit("00000001000100010010000111100000", this);
    txtBinaryString_->setObjectName("txtBinaryString");
    stringRow->addWidget(txtBinaryString_, 1);
    auto* cmdLoadBinaryString = new QPushButton("Load Binary String", this);
    cmdLoadBinaryString->setObjectName("cmdLoadBinaryString");
    auto* cmdGetBinaryString = new QPushButton("Get Binary String", this);
    cmdGetBinaryString->setObjectName("cmdGetBinaryString");
    stringRow->addWidget(cmdLoadBinaryString);
    stringRow->addWidget(cmdGetBinaryString);
    layout->addLayout(stringRow);

    auto* sendRow = new QHBoxLayout();
    sendRow->addWidget(new QLabel("Repeat Count", this));
    txtRepeatCount_ = new QLineEdit("1", this);
    txtRepeatCount_->setObjectName("txtRepeatCount");
    txtRepeatCount_->setMaximumWidth(60);
    sendRow->addWidget(txtRepeatCount_);
    sendRow->addWidget(new QLabel("Duration MS", this));
    txtDurationMS_ = new QLineEdit("5000", this);
    txtDurationMS_->setObjectName("txtDurationMS");
    txtDurationMS_->setMaximumWidth(80);
    sendRow->addWidget(txtDurationMS_);
    auto* cmdTransmit = new QPushButton("Transmit", this);
    cmdTransmit->setObjectName("cmdTransmit");
    sendRow->addWidget(cmdTransmit);
    chkAutoTransmit_ = new QCheckBox("AutoTransmit", this);
    chkAutoTransmit_->setObjectName("chkAutoTransmit");
    chkAutoTransmit_->setChecked(true);
    sendRow->addWidget(chkAutoTransmit_);
    sendRow->addStretch(1);
    layout->addLayout(sendRow);

    // An up-down control: two arrow buttons and a caption, with a Clear button beside it.
    auto* rotateRow = new QHBoxLayout();
    const auto addUpDown = [&](const QString& name, const QString& caption,
                               const std::function<void(int)>& rotate, const std::function<void()>& clear) {
        auto* down = new QToolButton(this);
        down->setObjectName(name + "Down");
        down->setArrowType(Qt::DownArrow);
        auto* up = new QToolButton(this);
        up->setObjectName(name + "Up");
        up->setArrowType(Qt::UpArrow);
        auto* cmdClear = new QPushButton("Clear", this);
        // The Clear button's name comes from the control's: e.g. udRotateByte2 gives
        // cmdClearRotateByte2.
        cmdClear->setObjectName(QString(name).replace("ud", "cmdClear"));
        // rotate is captured by value in the slot, so it outlives addUpDown; the inner lambda only
        // borrows it while reported runs.
        connect(up, &QToolButton::clicked, this, [rotate] { reported([&] { rotate(1); }); });
        connect(down, &QToolButton::clicked, this, [rotate] { reported([&] { rotate(-1); }); });
        connect(cmdClear, &QPushButton::clicked, this, [clear] { reported(clear); });
        rotateRow->addWidget(new QLabel(caption, this));
        rotateRow->addWidget(down);
        rotateRow->addWidget(up);
        rotateRow->addWidget(cmdClear);
        rotateRow->addSpacing(24);
    };
    addUpDown(
        "udRotateByte2", "Rotate Byte 2", [this](int step) { rotateByte2(step); }, [this] { clearByte2(); });
    addUpDown(
        "udRotateBitPackageB", "Rotate Bit Package B", [this](int step) { rotateBitPackageB(step); },
        [this] { clearBitPackageB(); });
    rotateRow->addStretch(1);
    layout->addLayout(rotateRow);

    auto* lists = new QHBoxLayout();
    const auto addList = [&](const QString& title, const QString& name) {
        auto* group = new QGroupBox(title, this);
        auto* column = new QVBoxLayout(group);
        auto* list = new QListWidget(group);
        list->setObjectName(name);
        column->addWidget(list, 1);
        lists->addWidget(group, 1);
        // The list's column is returned too, so its buttons can be added under the list.
        return std::pair{list, column};
    };
    auto [history, historyColumn] = addList("History", "lstHistory");
    lstHistory_ = history;
    auto* historyButtons = new QHBoxLayout();
    const auto addButton = [this](QHBoxLayout* row, const char* caption, const char* name) {
        auto* button = new QPushButton(caption, this);
        button->setObjectName(name);
        row->addWidget(button);
        return button;
    };
    auto* cmdLoadHistoryFile = addButton(historyButtons, "Load History File", "cmdLoadHistoryFile");
    auto* cmdToClipboard = addButton(historyButtons, "To Clipboard", "cmdToClipboard");
    auto* cmdClearHistory = addButton(historyButtons, "Clear", "cmdClearHistory");
    historyColumn->addLayout(historyButtons);
    auto [saved, savedColumn] = addList("Saved", "lstSaved");
    lstSaved_ = saved;
    auto* savedButtons = new QHBoxLayout();
    auto* cmdSaveSelected =
        addButton(savedButtons, "Save Selected History Item", "cmdSaveSelectedHistoryItem");
    auto* cmdClearSaved = addButton(savedButtons, "Clear", "cmdClearSaved");
    savedColumn->addLayout(savedButtons);
    layout->addLayout(lists, 1);

    statusBar_ = new QStatusBar(this);
    statusBar_->setObjectName("statusBar");
    statusBar_->setSizeGripEnabled(false);
    layout->addWidget(statusBar_);

    connect(cmdLoadBinaryString, &QPushButton::clicked, this,
            [this] { reported([this] { cmdLoadBinaryStringClick(); }); });
    connect(cmdGetBinaryString, &QPushButton::clicked, this,
            [this] { reported([this] { cmdGetBinaryStringClick(); }); });
    connect(cmdTransmit, &QPushButton::clicked, this, [this] { reported([this] { cmdTransmitClick(); }); });
    for (QListWidget* list : {lstHistory_, lstSaved_}) {
        connect(list, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
            // The text is copied out, and the inner lambda borrows that copy only while reported
            // runs.
            const QString entry = item->text();
            reported([this, &entry] { listEntryClicked(entry); });
        });
    }
    connect(cmdLoadHistoryFile, &QPushButton::clicked, this,
            [this] { reported([this] { loadHistoryFile(); }); });
    // Copies the history as lines joined by newlines; an empty history puts empty text on the
    // clipboard.
    connect(cmdToClipboard, &QPushButton::clicked, this, [this] {
        QStringList lines;
        for (int i = 0; i < lstHistory_->count(); ++i) {
            lines << lstHistory_->item(i)->text();
        }
        QApplication::clipboard()->setText(lines.join('\n'));
    });
    connect(cmdClearHistory, &QPushButton::clicked, lstHistory_, &QListWidget::clear);
    connect(cmdSaveSelected, &QPushButton::clicked, this, [this] {
        if (QListWidgetItem* item = lstHistory_->currentItem()) {
            lstSaved_->addItem(item->text());
        }
    });
    connect(cmdClearSaved, &QPushButton::clicked, lstSaved_, &QListWidget::clear);
    resize(820, 480);
}

void TfrmISOBOTLab::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The first show clears the history and adds the remaining bit boxes; the transmitter notice
    // is refreshed on every show.
    if (!activated_) {
        activated_ = true;
        lstHistory_->clear();
        createBitBoxes();
    }
    showTransmitterNotice();
}

void TfrmISOBOTLab::createBitBoxes() {
    // Every box shares one palette copy with red text, applied only to highlighted indexes.
    QLineEdit* box0 = bits_.front();
    QPalette red = box0->palette();
    red.setColor(QPalette::Text, Qt::red);
    QFont small = font();
    // Bit numbers use three quarters of the dialog's font size.
    small.setPointSizeF(small.pointSizeF() * 0.75);
    for (int index = 0; index < kBitCount; ++index) {
        QLineEdit* box = box0;
        if (index > 0) {
            box = new QLineEdit(pnlBits_);
            box->setObjectName(QString("txtBit%1").arg(index));
            box->setAlignment(box0->alignment());
            box->setMaxLength(box0->maxLength());
            // Box n sits n steps of width plus 2 pixels right of box 0; e.g. box 3 starts 72
            // pixels past it with 22-pixel boxes.
            box->setGeometry(box0->x() + index * (box0->width() + 2), box0->y(), box0->width(),
                             box0->height());
            // Tab order follows bit order, from the previous box to this one.
            QWidget::setTabOrder(bits_.back(), box);
            // Widgets added after the panel is shown need show() to appear.
            box->show();
            bits_.push_back(box);
        }
        if (isHighlighted(index)) {
            box->setPalette(red);
        }
        auto* number = new QLabel(QString::number(index), pnlBits_);
        number->setFont(small);
        number->setAlignment(Qt::AlignCenter);
        number->setGeometry(box->x(), 0, box->width(), kBitNumberHeight);
        number->show();
    }
}

void TfrmISOBOTLab::showTransmitterNotice() {
    // The notice is hidden exactly when canSendInteger is true; otherwise it says whether no
    // transmitter was found or the one in use cannot send raw codes.
    if (transmit_.canSendInteger()) {
        lblNoTower_->hide();
        return;
    }
    const TInfraredDevice* device = transmit_.device();
    const std::string who = device == nullptr
                                ? std::string("No infrared transmitter was found")
                                : "The transmitter in use (" + device->deviceID() + ") cannot send them";
    lblNoTower_->setText(QString::fromStdString("Raw codes go out only through a LEGO serial tower. " + who +
                                                ", so Transmit sends nothing."));
    lblNoTower_->show();
}

void TfrmISOBOTLab::cmdLoadBinaryStringClick() {
    const std::string binary = trim(txtBinaryString_->text().toStdString());
    // Spaces are skipped, so the grouped string from Get Binary String loads back as it is.
    size_t editNdx = 0;
    for (const char c : binary) {
        if (c == ' ') {
            continue;
        }
        // A bad character stops the load with a warning, but boxes already set keep their new
        // digits.
        if (c != '0' && c != '1') {
            QMessageBox::warning(this, windowTitle(), "Invalid character in binary string, not 0 or 1.");
            return;
        }
        // More digits than boxes raises; fewer leaves the remaining boxes unchanged.
        if (editNdx >= bits_.size()) {
            throw EQuillonError("(TfrmISOBOTLab.cmdLoadBinaryStringClick) editNdx is too high.");
        }
        bits_[editNdx++]->setText(QString(QChar(c)));
    }
}

void TfrmISOBOTLab::cmdGetBinaryStringClick() {
    QString binary;
    for (size_t i = 0; i < bits_.size(); ++i) {
        // A space before bits 8, 16 and 24 groups the string by bytes.
        if (i == 8 || i == 16 || i == 24) {
            binary += ' ';
        }
        binary += QString::fromStdString(text(bits_[i]));
    }
    txtBinaryString_->setText(binary);
    lstHistory_->addItem(binary);
}

void TfrmISOBOTLab::cmdTransmitClick() {
    uint32_t code = 0;
    for (size_t i = 0; i < bits_.size(); ++i) {
        // Box i is bit i, least significant first, so a 1 in box 0 adds 1 and a 1 in box 8 adds
        // 256.
        code += static_cast<uint32_t>(strToInt(text(bits_[i]))) << i;
    }
    const int repeatCount = strToInt(text(txtRepeatCount_));
    const int durationMs = strToInt(text(txtDurationMS_));
    // Whether the code went out is judged by canSendInteger, as sendInteger returns nothing.
    transmit_.sendInteger(static_cast<int32_t>(code), repeatCount, durationMs);
    // Shown as 8 hex digits and in decimal, e.g. 0x00000100 (256) when only bit 8 is set.
    const QString number = QString("0x%1 (%2)").arg(code, 8, 16, QChar('0')).arg(code);
    if (transmit_.canSendInteger()) {
        statusBar_->showMessage("Sent " + number + ".");
    } else {
        statusBar_->showMessage("Not sent: " + number + " needs a LEGO serial tower.");
    }
}

// Reads a field most significant first: the lowest index becomes the highest bit, the reverse of
// the transmit order. E.g. boxes 24, 25 and 26 holding 1, 0, 0 read as 4. Only a box holding
// exactly 1 counts as set.
uint32_t TfrmISOBOTLab::fieldValue(int first, int count) const {
    uint32_t value = 0;
    for (int i = first; i < first + count; ++i) {
        value = (value << 1) | (text(bits_.at(static_cast<size_t>(i))) == "1" ? 1u : 0u);
    }
    return value;
}

// Writes value in the same order fieldValue reads it, so reading back gives the value's low count
// bits.
void TfrmISOBOTLab::setField(int first, int count, uint32_t value) {
    for (int i = 0; i < count; ++i) {
        const bool set = ((value >> (count - 1 - i)) & 1u) != 0;
        bits_.at(static_cast<size_t>(first + i))->setText(set ? "1" : "0");
    }
}

void TfrmISOBOTLab::rotateField(int first, int count, int step) {
    // Unsigned arithmetic and the modulo wrap within the field: a 3-bit field at 0 stepped by -1
    // gives (0 + 8 - 1) % 8 = 7, and at 7 stepped by 1 gives 0.
    const uint32_t values = 1u << count;
    setField(first, count, (fieldValue(first, count) + values + static_cast<uint32_t>(step)) % values);
}

void TfrmISOBOTLab::rotateByte2(int step) {
    rotateField(kByte2First, kByte2Count, step);
}

void TfrmISOBOTLab::clearByte2() {
    setField(kByte2First, kByte2Count, 0);
}

void TfrmISOBOTLab::rotateBitPackageB(int step) {
    // Only package B changes send when AutoTransmit is on; byte 2 changes wait for Transmit.
    rotateField(kPackageBFirst, kPackageBCount, step);
    autoTransmit();
}

void TfrmISOBOTLab::clearBitPackageB() {
    setField(kPackageBFirst, kPackageBCount, 0);
    autoTransmit();
}

void TfrmISOBOTLab::autoTransmit() {
    if (chkAutoTransmit_->isChecked()) {
        cmdTransmitClick();
    }
}

void TfrmISOBOTLab::listEntryClicked(const QString& entry) {
    txtBinaryString_->setText(entry);
    // Sends whatever the boxes hold even after a warning for an invalid character, and regardless
    // of AutoTransmit.
    cmdLoadBinaryStringClick();
    cmdTransmitClick();
}

void TfrmISOBOTLab::loadHistoryFile() {
    const QString fileName =
        QFileDialog::getOpenFileName(this, "Load History File", {}, "Text files (*.txt);;All files (*)");
    // A cancelled dialog leaves the history as it was; otherwise the file's lines replace it.
    if (fileName.isEmpty()) {
        return;
    }
    lstHistory_->clear();
    for (const std::string& line : readTextLines(fileName.toStdString())) {
        lstHistory_->addItem(QString::fromStdString(line));
    }
}

} // namespace quillon
