#pragma once

#include <QWidget>

#include <cstdint>
#include <string>

class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTimer;

namespace quillon {

class TfrmWiiMapEditor;

// The live plot of the remote's three axes while a gesture is recorded.
class TAxisPlot : public QWidget {
    Q_OBJECT

public:
    explicit TAxisPlot(TfrmWiiMapEditor& editor, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {520, 200}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TfrmWiiMapEditor& editor_;
};

// "Record Gesture": teaches the robot's classifier a gesture of the user's own. Each example is
// made while B is held; its trace is kept in the robot's data folder (gestures/<name>/NN.csv) and,
// once all examples are in, their patterns join the robot's patterns file and the name its gesture
// list. "Reload Neural Networks" puts them to use.
class TGestureRecorder : public QWidget {
    Q_OBJECT

public:
    static constexpr int kMinimumSamples = 10;

    explicit TGestureRecorder(TfrmWiiMapEditor& editor, QWidget* parent = nullptr);

    // Takes the remote's B button while this page is on show and armed; true when it took the message.
    bool handles(uint32_t message, uint32_t wParam);
    // "Start Recording": arms the page for the name and number of examples in the fields.
    void startRecording();
    bool armed() const { return remaining_ > 0; }
    int recorded() const { return recorded_; }
    QLineEdit* nameField() const { return edtName_; }
    QSpinBox* examplesField() const { return spnExamples_; }
    QLabel* status() const { return lblStatus_; }

private:
    void exampleDone();
    void finish();
    std::string gestureFolder() const;
    void setStatus(const std::string& text);

    TfrmWiiMapEditor& editor_;
    QLineEdit* edtName_ = nullptr;
    QSpinBox* spnExamples_ = nullptr;
    QPushButton* cmdStart_ = nullptr;
    QLabel* lblStatus_ = nullptr;
    TAxisPlot* plot_ = nullptr;
    QTimer* timPlot_ = nullptr;
    std::string name_;
    int remaining_ = 0;
    int recorded_ = 0;
    std::string firstFile_;
};

} // namespace quillon
