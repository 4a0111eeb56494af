/*
 * Gives each headless command a main-thread hub for the playback engine, other instances and
 * Ctrl+C. The constructor registers the object as the play thread's and messenger's target. It
 * also turns SIGINT and SIGTERM into bytes on a pipe that a socket notifier reads inside the event
 * loop, and routes worker-thread errors through queued calls. post() queues each message for the
 * session's play control; exec() starts the census and the play thread and runs the loop until
 * finish() stores an exit code and quits. The destructor unhooks the error handler and the
 * session's back-pointers.
 */
#include "HeadlessRun.h"

#include "InfraredDevice.h"
#include "PlaySapienThread.h"
#include "QuillonSession.h"
#include "ScriptPlayControl.h"
#include "Trace.h"
#include "TransmitObject.h"
#include "WorkerExceptions.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <csignal>
#include <fcntl.h>
#include <ostream>
#include <unistd.h>

namespace quillon {

namespace {

// The census is broadcast again every half second while exec()'s event loop runs.
constexpr int kWhoIsHereMs = 500;

// Shared by every run in the process and -1 until the first constructor opens it; the signal
// handler writes to [1], the notifier reads [0].
int interruptPipe[2] = {-1, -1};

// Runs in signal context, so it only writes one byte and leaves the real work to interrupted() on
// the main thread; a failed write is ignored.
void onSigint(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(interruptPipe[1], &byte, 1);
}

} // namespace

THeadlessRun::THeadlessRun(TQuillonSession& session, std::ostream& out, std::ostream& err)
    : session_(session), out_(out), err_(err) {
    session_.playThread().setWorkshopWindow(this);
    session_.messenger().setWorkshop(this);
    // The pipe and handlers are set up once per process and later runs reuse them; when pipe2
    // fails, no handler is installed and Ctrl+C keeps its default effect.
    if (interruptPipe[0] < 0 && ::pipe2(interruptPipe, O_CLOEXEC) == 0) {
        std::signal(SIGINT, onSigint);
        std::signal(SIGTERM, onSigint);
    }
    if (interruptPipe[0] >= 0) {
        interruptNotifier_ = new QSocketNotifier(interruptPipe[0], QSocketNotifier::Read, this);
        connect(interruptNotifier_, &QSocketNotifier::activated, this, &THeadlessRun::interrupted);
    }
    // Reported on the main thread, in order with the engine's messages: the error before its end.
    setWorkerExceptionHandler([this](const std::string& message) {
        // The worker thread only queues the call; report() and the flag run on the main thread,
        // where finish() reads workerFailed_.
        QMetaObject::invokeMethod(
            this,
            [this, message] {
                report(message);
                // Makes finish() turn a later exit code of 0 into 1.
                workerFailed_ = true;
            },
            Qt::QueuedConnection);
    });
    whoIsHereTimer_ = new QTimer(this);
    whoIsHereTimer_->setInterval(kWhoIsHereMs);
    connect(whoIsHereTimer_, &QTimer::timeout, this, &THeadlessRun::whoIsHere);
}

THeadlessRun::~THeadlessRun() {
    // Cleared before the session's pointers so later worker errors no longer reach this object.
    setWorkerExceptionHandler(nullptr);
    session_.playThread().setWorkshopWindow(nullptr);
    session_.messenger().setWorkshop(nullptr);
}

void THeadlessRun::post(uint32_t message, uint32_t wParam, uint32_t lParam) {
    QMetaObject::invokeMethod(
        this,
        [this, message, wParam, lParam] {
            try {
                // A failing handler is reported and the loop goes on; it does not end the run.
                session_.playControl().handleMessage(message, wParam, lParam);
            } catch (const std::exception& error) {
                report(error);
            }
        },
        Qt::QueuedConnection);
}

int THeadlessRun::exec(const std::function<void()>& started) {
    // One census goes out at once, then on each tick, all before the play thread starts and before
    // started() runs.
    session_.messenger().setStartedUp(true);
    whoIsHereTimer_->start();
    whoIsHere();
    session_.startPlayThread();
    started();
    // A nonzero return from the loop itself yields 1; otherwise the code finish() stored, which
    // stays 0 if finish() was never called.
    return QCoreApplication::exec() == 0 ? exitCode_ : 1;
}

void THeadlessRun::finish(int exitCode) {
    // Example: workerFailed_ true and exitCode 0 gives 1, while exitCode 130 stays 130 whatever
    // the worker did.
    exitCode_ = workerFailed_ && exitCode == 0 ? 1 : exitCode;
    QCoreApplication::exit(0);
}

void THeadlessRun::report(const std::exception& error) {
    report(std::string(error.what()));
}

void THeadlessRun::report(const std::string& message) {
    // Each CRLF becomes a newline and two spaces, so continuation lines sit indented under the
    // prefixed first line.
    err_ << "quillonctl: " << ReplaceString(message, CRLF, "\n  ") << "\n" << std::flush;
}

void THeadlessRun::printStartedBlocks() {
    for (const auto& block : session_.playThread().takeStartedBlocks()) {
        out_ << block.blockID << "  " << block.commandName << "  " << block.waitMs << " ms\n";
    }
    out_ << std::flush;
}

void THeadlessRun::interrupted() {
    char buffer[16];
    // Drains up to 16 pending bytes so the notifier does not fire again for the same presses;
    // several quick Ctrl+C presses usually lead to one call.
    [[maybe_unused]] const ssize_t got = ::read(interruptPipe[0], buffer, sizeof buffer);
    out_ << "Interrupted: stopping the robot.\n" << std::flush;
    // Halting playback before the stop command keeps the engine from sending further blocks after
    // it.
    session_.playThread().setHaltPlay(true);
    try {
        session_.transmitObject().sendStopCommand();
        // Waits at most two seconds for the stop to leave the transmitter; with no infrared device
        // there is nothing to wait for.
        if (TInfraredDevice* device = session_.infraredDevice()) {
            device->waitUntilIdle(std::chrono::seconds(2));
        }
    } catch (const std::exception& error) {
        report(error);
    }
    finish(kInterruptedExitCode);
}

void THeadlessRun::whoIsHere() {
    session_.messenger().whoIsHere();
    std::string census;
    for (const auto& instance : session_.messenger().instances().instances()) {
        // Builds for example " 3/4711 5/4800" from robot ID and process ID pairs; it is traced
        // only when it differs from the last census, so a steady set of instances logs once.
        census += " " + std::to_string(instance.robotID) + "/" + std::to_string(instance.processID);
    }
    if (census != census_) {
        census_ = census;
        trace("instances", "census:" + census);
    }
}

} // namespace quillon
