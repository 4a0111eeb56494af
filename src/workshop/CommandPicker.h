#pragma once

#include <QDialog>

namespace quillon {

class TFrameCommands;

// A small floating window holding one command group's buttons; one per group, opened by the
// group's button in the Scripting Workshop.
class TfrmCommandPicker : public QDialog {
    Q_OBJECT

public:
    explicit TfrmCommandPicker(QWidget* owner);

    // Takes the frame of the group's command buttons.
    void setFrame(TFrameCommands* frame);
    TFrameCommands* frame() const { return frame_; }
    bool firstActivation() const { return firstActivation_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    TFrameCommands* frame_ = nullptr;
    bool firstActivation_ = true;
};

} // namespace quillon
