/*
 * Runs a long operation on a worker thread behind a modal "please wait" dialog. showStatusMessage
 * stores the operation and enters exec(). showEvent then schedules startOperation after the
 * requested delay, and startOperation starts the worker along with a polling timer. checkOperation
 * closes the dialog once the worker reports it is finished. Back in showStatusMessage, the worker
 * is joined and any exception it caught is rethrown to the caller.
 */
#include "StatusMessage.h"

#include "QuillonError.h"

#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>

namespace quillon {

namespace {

// Poll interval: the end of the worker is noticed on the interface thread at most about 40 ms
// late, and accept() may only be called there.
constexpr int kWatchMs = 40;

} // namespace

TfrmStatusMessage::TfrmStatusMessage(QWidget* parent) : QDialog(parent) {
    setObjectName("frmStatusMessage");
    setWindowTitle("Initializing Speech Engine");
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    lblMessage_ = new QLabel("   LOADING SPEECH ENGINE, PLEASE WAIT (30 SECONDS MAX.)", this);
    lblMessage_->setObjectName("lblMessage");
    lblMessage_->setWordWrap(true);
    layout->addWidget(lblMessage_);
    // A busy bar: it moves as long as the window is painted, so a frozen window shows at once.
    progress_ = new QProgressBar(this);
    progress_->setObjectName("progressBusy");
    // A 0..0 range makes Qt draw an indeterminate, moving bar instead of a percentage.
    progress_->setRange(0, 0);
    layout->addWidget(progress_);
    watch_ = new QTimer(this);
    watch_->setInterval(kWatchMs);
    connect(watch_, &QTimer::timeout, this, &TfrmStatusMessage::checkOperation);
    resize(460, 110);
}

// A std::thread destroyed while still joinable calls std::terminate, so any remaining worker is
// joined first.
TfrmStatusMessage::~TfrmStatusMessage() {
    if (worker_.joinable()) {
        worker_.join();
    }
}

void TfrmStatusMessage::showStatusMessage(const std::string& message, const std::string& caption,
                                          std::function<void()> operation, int delaySeconds) {
    if (!operation) {
        throw EQuillonError(
            "(TfrmStatusMessage.showStatusMessage) Delayed operation procedure must not be NULL.");
    }
    lblMessage_->setText(QString::fromStdString(message));
    setWindowTitle(QString::fromStdString(caption));
    operation_ = std::move(operation);
    delaySeconds_ = delaySeconds;
    // Cleared so an error left over from an earlier call is not rethrown.
    error_ = nullptr;
    done_ = false;
    exec();
    watch_->stop();
    // The join also makes error_, which the worker wrote, safely visible to this thread before it
    // is read.
    if (worker_.joinable()) {
        worker_.join();
    }
    operation_ = nullptr;
    if (error_) {
        // std::exchange empties error_ before throwing, so the next call starts clean.
        std::rethrow_exception(std::exchange(error_, nullptr));
    }
}

void TfrmStatusMessage::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A delay of 0 still defers the start until control returns to the event loop, after the
    // window has been shown.
    if (operation_ && !worker_.joinable()) {
        QTimer::singleShot(delaySeconds_ * 1000, this, &TfrmStatusMessage::startOperation);
    }
}

void TfrmStatusMessage::startOperation() {
    if (worker_.joinable() || !operation_) {
        return;
    }
    worker_ = std::thread([this] {
        try {
            operation_();
        } catch (...) {
            error_ = std::current_exception();
        }
        // Set whether or not the operation threw, so the window closes in both cases.
        done_ = true;
    });
    watch_->start();
}

void TfrmStatusMessage::checkOperation() {
    if (done_) {
        watch_->stop();
        accept();
    }
}

void TfrmStatusMessage::reject() {
    // Escape or the close box would leave the operation running behind the window's back.
    if (!operation_) {
        QDialog::reject();
    }
}

} // namespace quillon
