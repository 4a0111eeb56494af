/*
 * A tool window that lays one command frame edge to edge, hides itself when that frame reports
 * cancelled, and records whether it has been shown yet.
 */
#include "CommandPicker.h"

#include "FrameCommands.h"

#include <QVBoxLayout>

namespace quillon {

TfrmCommandPicker::TfrmCommandPicker(QWidget* owner) : QDialog(owner) {
    setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

void TfrmCommandPicker::setFrame(TFrameCommands* frame) {
    frame_ = frame;
    layout()->addWidget(frame_);
    connect(frame_, &TFrameCommands::cancelled, this, &QDialog::hide);
}

void TfrmCommandPicker::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Cleared on every show, so firstActivation() is true only until the window's first showing.
    firstActivation_ = false;
}

} // namespace quillon
