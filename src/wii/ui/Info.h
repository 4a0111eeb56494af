#pragma once

#include "HidController.h"

#include <QDialog>

class QPlainTextEdit;

namespace quillon {

// "HID Device Info": what the system tells about one HID device.
class TfrmInfoForm : public QDialog {
    Q_OBJECT

public:
    TfrmInfoForm(const THidDeviceInfo& device, int inputLength, int outputLength, int featureLength,
                 QWidget* parent = nullptr);

    // The dialog's text, one "label: value" per line.
    QString text() const;

private:
    QPlainTextEdit* memoInfo_ = nullptr;
};

} // namespace quillon
