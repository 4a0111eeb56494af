#include "ScriptPlayer.h"

#include "PlaySapienThread.h"
#include "QuillonSession.h"
#include "SharedConstants.h"
#include "Trace.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <csignal>
#include <fcntl.h>
#include <ostream>
#include <unistd.h>

namespace quillon {

namespace {

constexpr int kWhoIsHereMs = 500;
constexpr int kInterruptedExitCode = 130;

int interruptPipe[2] = {-1, -1};

void onSigint(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(interruptPipe[1], &byte, 1);
}

} // namespace

TScriptPlayer::TScriptPlayer(TQuillonSession& session, std::ostream& out, std::ostream& err,
                             bool loopOverride)
    : session_(session), out_(out), err_(err), loopOverride_(loopOverride) {
    session_.playThread().setWorkshopWindow(this);
    session_.messenger().setWorkshop(this);
    session_.playControl().addListener(this);

    if (interruptPipe[0] < 0 && ::pipe2(interruptPipe, O_CLOEXEC) == 0) {
        std::signal(SIGINT, onSigint);
        std::signal(SIGTERM, onSigint);
    }
    if (interruptPipe[0] >= 0) {
        interruptNotifier_ = new QSocketNotifier(interruptPipe[0], QSocketNotifier::Read, this);
        connect(interruptNotifier_, &QSocketNotifier::activated, this, &TScriptPlayer::interrupted);
    }
    whoIsHereTimer_ = new QTimer(this);
    whoIsHereTimer_->setInterval(kWhoIsHereMs);
    connect(whoIsHereTimer_, &QTimer::timeout, this, &TScriptPlayer::whoIsHere);
}

TScriptPlayer::~TScriptPlayer() {
    session_.playControl().removeListener(this);
    session_.playThread().setWorkshopWindow(nullptr);
    session_.messenger().setWorkshop(nullptr);
}

void TScriptPlayer::loadScript(const std::string& nameOrPath) {
    const std::string fileName = nameOrPath.find('/') == std::string::npos
                                     ? session_.layout().buildScriptFilespec(session_.robotName(), nameOrPath)
                                     : nameOrPath;
    session_.playControl().loadScript(fileName);
    out_ << "Script " << fileName << (session_.playControl().loop() ? " (looping)" : "") << "\n"
         << std::flush;
}

int TScriptPlayer::run() {
    session_.messenger().setStartedUp(true);
    whoIsHereTimer_->start();
    whoIsHere();
    session_.startPlayThread();
    session_.playControl().startPlayingTheScript();
    return QCoreApplication::exec() == 0 ? exitCode_ : 1;
}

void TScriptPlayer::post(uint32_t message, uint32_t wParam, uint32_t lParam) {
    QMetaObject::invokeMethod(
        this,
        [this, message, wParam, lParam] {
            try {
                session_.playControl().handleMessage(message, wParam, lParam);
            } catch (const std::exception& error) {
                err_ << "quillonctl: " << ReplaceString(error.what(), CRLF, "\n  ") << "\n" << std::flush;
            }
        },
        Qt::QueuedConnection);
}

void TScriptPlayer::playModeChanged(TPlayMode mode) {
    if (mode == pmIdle) {
        printStartedBlocks();
        out_ << "Playing has ended.\n" << std::flush;
        QCoreApplication::exit(0);
    }
}

void TScriptPlayer::blockStarted(const std::string&) {
    printStartedBlocks();
}

void TScriptPlayer::waitingForTrigger() {
    printStartedBlocks();
    out_ << "Waiting for a trigger from another instance.\n" << std::flush;
}

void TScriptPlayer::scriptReplaced(const std::string&) {
    if (loopOverride_) {
        session_.playControl().setLoop(true);
    }
}

void TScriptPlayer::triggered(const std::string& scriptName) {
    if (scriptName.empty()) {
        out_ << "Triggered: going on.\n" << std::flush;
    } else {
        out_ << "Triggered: playing " << scriptName << "\n" << std::flush;
    }
}

void TScriptPlayer::printStartedBlocks() {
    for (const auto& block : session_.playThread().takeStartedBlocks()) {
        out_ << block.blockID << "  " << block.commandName << "  " << block.waitMs << " ms\n";
    }
    out_ << std::flush;
}

void TScriptPlayer::interrupted() {
    char buffer[16];
    [[maybe_unused]] const ssize_t got = ::read(interruptPipe[0], buffer, sizeof buffer);
    out_ << "Interrupted: stopping the robot.\n" << std::flush;
    session_.playThread().setHaltPlay(true);
    try {
        session_.transmitObject().sendStopCommand();
        if (TInfraredDevice* device = session_.infraredDevice()) {
            device->waitUntilIdle(std::chrono::seconds(2));
        }
    } catch (const std::exception& error) {
        err_ << "quillonctl: " << error.what() << "\n";
    }
    exitCode_ = kInterruptedExitCode;
    QCoreApplication::exit(0);
}

void TScriptPlayer::whoIsHere() {
    session_.messenger().whoIsHere();
    std::string census;
    for (const auto& instance : session_.messenger().instances().instances()) {
        census += " " + std::to_string(instance.robotID) + "/" + std::to_string(instance.processID);
    }
    if (census != census_) {
        census_ = census;
        trace("instances", "census:" + census);
    }
}

} // namespace quillon
