#include "ScriptPlayer.h"

#include "FileHelpers.h"
#include "PlaySapienThread.h"
#include "QuillonSession.h"
#include "RobotList.h"
#include "SharedConstants.h"
#include "Trace.h"
#include "TriggerLabels.h"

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
    session_.playThread().setWorkshopWindow(nullptr);
    session_.messenger().setWorkshop(nullptr);
}

void TScriptPlayer::loadScript(const std::string& nameOrPath) {
    const std::string fileName = nameOrPath.find('/') == std::string::npos
                                     ? session_.layout().buildScriptFilespec(session_.robotName(), nameOrPath)
                                     : nameOrPath;
    if (!fileExists(fileName)) {
        throw EQuillonError("(TfrmScriptShop.LoadScript) there is no script file named: \r\n" + fileName);
    }
    TScriptDocument& document = session_.scriptDocument();
    document.LoadFromFile(fileName);
    document.newCommandBlock(TScriptDocument::kStartBlockID).isSpecial = true;
    loop_ = loopOverride_;
    if (const TCommandBlock* settings = document.findByIDOrNil(TCommandBlock::kSettingsID)) {
        loop_ = loop_ || sameText(settings->commandName, "loop=true");
    }
    out_ << "Script " << fileName << (loop_ ? " (looping)" : "") << "\n" << std::flush;
}

int TScriptPlayer::run() {
    session_.messenger().setStartedUp(true);
    whoIsHereTimer_->start();
    whoIsHere();
    session_.startPlayThread();
    return QCoreApplication::exec() == 0 ? exitCode_ : 1;
}

void TScriptPlayer::post(uint32_t message, uint32_t wParam, uint32_t lParam) {
    QMetaObject::invokeMethod(
        this, [this, message, wParam, lParam] { handle(message, wParam, lParam); }, Qt::QueuedConnection);
}

void TScriptPlayer::handle(uint32_t message, uint32_t wParam, uint32_t lParam) {
    try {
        switch (message) {
        case WM_HIGHLIGHT_CURRENT_BLOCK:
            printStartedBlocks();
            break;
        case WM_PLAY_HAS_ENDED:
            printStartedBlocks();
            if (!engineReady_) {
                engineReady_ = true; // a fresh engine reports that it has nothing to play yet
                playFromTop();
            } else if (playing_) {
                out_ << "Playing has ended.\n" << std::flush;
                QCoreApplication::exit(0);
            }
            break;
        case WM_PAUSE_PLAY:
            printStartedBlocks();
            out_ << "Waiting for a trigger from another instance.\n" << std::flush;
            break;
        case WM_RESUME_PLAY:
            session_.playThread().setPausePlay(false);
            break;
        case WM_BROADCAST_START_PLAY:
            playFromTop();
            break;
        case WM_BROADCAST_END_PLAY:
            stopPlaying();
            break;
        case WM_BROADCAST_TRIGGER_ROBOT:
            onTrigger(wParam, lParam);
            break;
        default:
            break;
        }
    } catch (const std::exception& error) {
        err_ << "quillonctl: " << ReplaceString(error.what(), CRLF, "\n  ") << "\n" << std::flush;
    }
}

void TScriptPlayer::playFromTop() {
    TPlaySapienThread& engine = session_.playThread();
    session_.clearLastLiveCommand();
    engine.setScriptDocument(session_.scriptDocument());
    {
        const TScriptDocumentLockGuard lock(session_.documentLock());
        engine.setCurrentBlockName(session_.scriptDocument().getFirstCommandBlockName());
    }
    engine.setLoopPlay(loop_);
    playing_ = true;
    engine.setHaltPlay(false);
}

void TScriptPlayer::stopPlaying() {
    if (!playing_) {
        return;
    }
    session_.playThread().setHaltPlay(true);
    if (!sameText(session_.lastLiveCommand(), LABEL_STOP)) {
        if (const TCommandDetails* stop =
                session_.commandDatabase().getCommandBySpecialUsageLabel(LABEL_STOP)) {
            session_.setPlayCommandNow(stop->commandName);
        }
    }
    playing_ = false;
}

void TScriptPlayer::onTrigger(uint32_t wParam, uint32_t lParam) {
    const uint32_t version = wParam >> 16;
    const auto robotID = static_cast<int32_t>(wParam & 0xFFFF);
    const TRobotList& robots = session_.layout().robotList();
    if (version != TRIGGER_MESSAGE_VERSION || !robotIDAndNameMatch(robots, robotID, session_.robotName())) {
        return;
    }
    if (lParam == 1) {
        const std::string script = session_.passParameters().getTriggerScript(session_.robotName());
        out_ << "Triggered: playing " << script << "\n" << std::flush;
        changeScript(session_.layout().buildScriptFilespec(session_.robotName(), script));
    } else {
        out_ << "Triggered: going on.\n" << std::flush;
        session_.playThread().moveToNextCommandBlock();
        session_.playThread().setPausePlay(false);
    }
}

void TScriptPlayer::changeScript(const std::string& fileName) {
    TPlaySapienThread& engine = session_.playThread();
    engine.setPausePlay(true);
    session_.clearLastLiveCommand();
    {
        const TScriptDocumentLockGuard lock(session_.documentLock());
        loadScript(fileName);
        engine.setScriptDocument(session_.scriptDocument());
        engine.setCurrentBlockName(SCRIPT_RESET_OCCURRED);
    }
    engine.setLoopPlay(loop_);
    playing_ = true;
    engine.setPausePlay(false);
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
