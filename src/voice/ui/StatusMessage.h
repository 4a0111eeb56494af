#pragma once

#include <QDialog>

#include <exception>
#include <functional>
#include <string>
#include <thread>

class QLabel;
class QProgressBar;
class QTimer;

namespace quillon {

// The "please wait" window of long speech engine operations. The operation runs on a thread of its own
// while the window stays painted and its progress bar moves; the window closes when it ends.
class TfrmStatusMessage : public QDialog {
    Q_OBJECT

public:
    explicit TfrmStatusMessage(QWidget* parent = nullptr);
    ~TfrmStatusMessage() override;

    // Shows message and caption modally, lets the interface run for delaySeconds, then runs the
    // operation; whether it succeeds or not the window closes, and its error is raised here.
    void showStatusMessage(const std::string& message, const std::string& caption,
                           std::function<void()> operation, int delaySeconds);

    QLabel* messageLabel() const { return lblMessage_; }
    bool operationRunning() const { return worker_.joinable(); }

protected:
    void showEvent(QShowEvent* event) override;
    void reject() override;

private:
    void startOperation();
    void checkOperation();

    QLabel* lblMessage_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QTimer* watch_ = nullptr;
    std::function<void()> operation_;
    int delaySeconds_ = 0;
    std::thread worker_;
    std::exception_ptr error_;
    // Set by the worker when the operation is over; read by the window's timer.
    std::atomic<bool> done_{false};
};

} // namespace quillon
