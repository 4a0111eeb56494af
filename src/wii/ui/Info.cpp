/*
 * Shows one HID device's identity and report lengths as read-only "label: value" lines in a
 * fixed-width text box, with an OK button that accepts the dialog. The constructor formats every
 * line once from the device record and the three lengths it is given, and text() reads back
 * exactly what was set.
 */
#include "Info.h"

#include <QDialogButtonBox>
#include <QFont>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include <cstdio>

namespace quillon {

namespace {

// Formats a value as at least four lower-case hex digits, zero-padded on the left: 0x1a gives
// "001a" and 0x2f3 gives "02f3".
QString hex4(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "%.4x", value);
    return text;
}

// A report length less its ID byte, in hex; "0" when the device has no such reports.
QString lengthText(int length) {
    // Zero or a negative length means the device has no report of that kind; a length of 22 drops
    // its ID byte and prints as "15", the hex of 21.
    if (length <= 0) {
        return "0";
    }
    char text[16];
    std::snprintf(text, sizeof text, "%x", static_cast<unsigned>(length - 1));
    return text;
}

} // namespace

TfrmInfoForm::TfrmInfoForm(const THidDeviceInfo& device, int inputLength, int outputLength, int featureLength,
                           QWidget* parent)
    : QDialog(parent) {
    setObjectName("frmInfoForm");
    setWindowTitle("HID Device Info");
    auto* layout = new QVBoxLayout(this);
    memoInfo_ = new QPlainTextEdit(this);
    memoInfo_->setObjectName("memoInfo");
    memoInfo_->setReadOnly(true);
    memoInfo_->setFont(QFont("Courier New"));
    const QStringList lines{
        "Vendor Name: " + QString::fromStdString(device.manufacturer),
        "Product Name: " + QString::fromStdString(device.product),
        "Serial Number: " + QString::fromStdString(device.serial),
        "Vendor ID: " + hex4(device.vendorId),
        "Product ID: " + hex4(device.productId),
        "Version: " + hex4(device.release),
        "Input Report Length: " + lengthText(inputLength),
        "Output Report Length: " + lengthText(outputLength),
        "Feature Report Length: " + lengthText(featureLength),
        "Device Path: " + QString::fromStdString(device.path),
    };
    memoInfo_->setPlainText(lines.join("\n"));
    layout->addWidget(memoInfo_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
    resize(420, 300);
}

QString TfrmInfoForm::text() const {
    return memoInfo_->toPlainText();
}

} // namespace quillon
