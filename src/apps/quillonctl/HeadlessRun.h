#pragma once

#include "WindowMessages.h"

#include <QObject>

#include <iosfwd>
#include <string>

class QSocketNotifier;
class QTimer;

namespace quillon {

class TQuillonSession;

// What quillonctl's long-running commands share: the playback engine's and other instances' messages
// reach the session's play control on the main thread, the census answers other instances, and Ctrl+C
// (or SIGTERM) stops the robot and ends the run with exit code 130. A worker thread's error is printed,
// and the run then ends with exit code 1 whatever it would have ended with.
class THeadlessRun : public QObject, public TMessageTarget {
    Q_OBJECT

public:
    static constexpr int kInterruptedExitCode = 130;

    THeadlessRun(TQuillonSession& session, std::ostream& out, std::ostream& err);
    ~THeadlessRun() override;

    // Any thread: handled on the main thread.
    void post(uint32_t message, uint32_t wParam, uint32_t lParam) override;

protected:
    // Takes part in the census, starts the playback engine, calls started() and runs the event loop;
    // the run's exit code once finish() was called.
    int exec(const std::function<void()>& started);
    void finish(int exitCode);
    // An error of a handler: reported, and the run goes on.
    void report(const std::exception& error);
    void report(const std::string& message);
    // A line for each block the engine started since the last call.
    void printStartedBlocks();

    TQuillonSession& session_;
    std::ostream& out_;
    std::ostream& err_;

private:
    void interrupted();
    void whoIsHere();

    int exitCode_ = 0;
    bool workerFailed_ = false;
    std::string census_;
    QTimer* whoIsHereTimer_ = nullptr;
    QSocketNotifier* interruptNotifier_ = nullptr;
};

} // namespace quillon
