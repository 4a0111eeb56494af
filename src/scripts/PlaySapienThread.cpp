/*
 * Plays a script on the robot and serves live commands. Each DoExecute takes the document lock and
 * then lock_, runs one pass, releases both, does any deferred transmitter clear or trigger
 * broadcast, and then may wait. A pass either serves the pending live command or advances the
 * current block. Other threads change state through setters that hold lock_ and call ordered(),
 * which ends the engine's wait at once. Block timing runs through waitStart_ and currentWait_ in
 * startBlock, a deadline check in playBlock, and the south-link step in moveToNext; every end is
 * posted with the current run number.
 */
#include "PlaySapienThread.h"

#include "InstanceMessenger.h"
#include "RobosapienCommands.h"
#include "ScriptDocument.h"
#include "ScriptDocumentLock.h"
#include "SharedConstants.h"
#include "TransmitObject.h"
#include "TriggerLabels.h"
#include "WindowMessages.h"

#include <thread>
#include <utility>

namespace quillon {

namespace {

// The wait handed to the transmitter for a continuous live command, with a repeat override of -1;
// a one-shot live command gets 0 and 0.
constexpr int kContinuousWaitMs = 10'000;
// startBlock drops the oldest entry once this many are held, so takeStartedBlocks never returns
// more than 64.
constexpr size_t kStartedBlocksKept = 64;

// Matches a special command either by its special usage label (exact comparison) or by its name
// (sameText), so both forms of the command are recognised.
bool isNamedOrLabelled(const TCommandDetails& command, const char* label) {
    return command.specialUsageLabel == label || sameText(command.commandName, label);
}

} // namespace

// The document is held by pointer so setScriptDocument can swap it; the other collaborators stay
// fixed for the engine's lifetime.
TPlaySapienThread::TPlaySapienThread(TScriptDocument& scriptDocument,
                                     const TRobosapienCommands& commandDatabase, TTransmitObject& transmit,
                                     TScriptDocumentLock& documentLock, TInstanceMessenger* messenger)
    : commandDatabase_(commandDatabase), transmit_(transmit), documentLock_(documentLock),
      messenger_(messenger), scriptDocument_(&scriptDocument) {}

// Calls stopAndJoin here, while the members that DoExecute reads still exist.
TPlaySapienThread::~TPlaySapienThread() {
    stopAndJoin();
}

// Every caller holds lock_. DoExecute records orders_ before its pass, so an order given during or
// after the pass makes the wait predicate true and the wait ends or is skipped.
void TPlaySapienThread::ordered() {
    ++orders_;
    wake_.notify_all();
}

// Halting posts an end through stopPlaying. Resuming clears waitingOnBlock_, so the next pass
// starts the current block again and resends its command.
void TPlaySapienThread::setHaltPlay(bool halt) {
    const std::lock_guard lock(lock_);
    if (halt) {
        stopPlaying();
    } else {
        halted_ = false;
        waitingOnBlock_ = false;
        playState_ = psPlaying;
    }
    ordered();
}

// Pausing posts no end. Dropping nextBlockStart_ makes the block that starts after the pause take
// its wait from the moment it starts, not from the old schedule.
void TPlaySapienThread::setPausePlay(bool pause) {
    const std::lock_guard lock(lock_);
    halted_ = pause;
    if (pause) {
        waitingOnBlock_ = false;
        playState_ = psStopped;
    } else {
        playState_ = psPlaying;
    }
    nextBlockStart_.reset();
    ordered();
}

void TPlaySapienThread::moveToNextCommandBlock() {
    // The document lock is taken before lock_, in the same order as DoExecute, because moveToNext
    // reads the document.
    const TScriptDocumentLockGuard document(documentLock_);
    const std::lock_guard lock(lock_);
    moveToNext();
    ordered();
}

bool TPlaySapienThread::getIgnoreStatus() {
    const std::lock_guard lock(lock_);
    return ignoring_;
}

bool TPlaySapienThread::waitUntilLiveCommandTaken(std::chrono::milliseconds timeout) {
    // The engine takes the command and transmits it in one pass under lock_, so an empty slot
    // means it went to the transmitter.
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        {
            const std::lock_guard lock(lock_);
            // Once the engine has terminated it will not take the slot again, so the answer is
            // whatever the slot holds now.
            if (immediateCommand_.empty() || terminated()) {
                return immediateCommand_.empty();
            }
        }
        // The slot is checked before the deadline, so a zero timeout still gets one look before
        // false is returned.
        if (Clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Only the last unserved command survives, because a newer call overwrites the slot.
// STOP_TRANSMITTING leaves the play state as it is, since pass only clears the transmitter for it.
void TPlaySapienThread::setPlayCommandNow(const std::string& name) {
    const std::lock_guard lock(lock_);
    if (name != STOP_TRANSMITTING) {
        halted_ = false;
        waitingOnBlock_ = false;
        playState_ = psPlaying;
    }
    immediateCommand_ = name;
    continuousCommand_ = false;
    ordered();
}

void TPlaySapienThread::setContinuousPlayCommandNow(const std::string& name) {
    const std::lock_guard lock(lock_);
    halted_ = false;
    waitingOnBlock_ = false;
    playState_ = psPlaying;
    immediateCommand_ = name;
    continuousCommand_ = true;
    ordered();
}

// currentBlockName_ is kept. playBlock looks it up in the new document, and if it is missing
// there, findByIDOrDie raises and DoExecute turns that into a stop.
void TPlaySapienThread::setScriptDocument(TScriptDocument& document) {
    const std::lock_guard lock(lock_);
    scriptDocument_ = &document;
    ordered();
}

void TPlaySapienThread::setCurrentBlockName(const std::string& name) {
    const std::lock_guard lock(lock_);
    playFrom(name);
}

uint32_t TPlaySapienThread::startRun(const std::string& firstBlock) {
    const std::lock_guard lock(lock_);
    // The run number is raised before playing resumes, so every end posted from here on carries
    // the returned value; it wraps after the uint32_t maximum.
    ++run_;
    playFrom(firstBlock);
    return run_;
}

// Callers hold lock_. Clearing nextBlockStart_ makes the chosen block's wait start at the moment
// it is started.
void TPlaySapienThread::playFrom(const std::string& block) {
    currentBlockName_ = block;
    waitingForTrigger_ = false;
    nextBlockStart_.reset();
    ordered();
}

void TPlaySapienThread::setLoopPlay(bool loop) {
    const std::lock_guard lock(lock_);
    loopPlay_ = loop;
    ordered();
}

// While this is null, post drops every message.
void TPlaySapienThread::setWorkshopWindow(TMessageTarget* window) {
    const std::lock_guard lock(lock_);
    workshopWindow_ = window;
}

std::string TPlaySapienThread::currentBlockName() {
    const std::lock_guard lock(lock_);
    return currentBlockName_;
}

int TPlaySapienThread::playState() {
    const std::lock_guard lock(lock_);
    return playState_;
}

std::vector<TPlaySapienThread::TStartedBlock> TPlaySapienThread::takeStartedBlocks() {
    const std::lock_guard lock(lock_);
    // The vector is left empty, so each started block is handed out once.
    return std::exchange(startedBlocks_, {});
}

bool TPlaySapienThread::halted() {
    const std::lock_guard lock(lock_);
    return halted_;
}

// It is called with lock_ held, which also guards workshopWindow_.
void TPlaySapienThread::post(uint32_t message, uint32_t wParam, uint32_t lParam) {
    if (workshopWindow_ != nullptr) {
        workshopWindow_->post(message, wParam, lParam);
    }
}

// Callers hold lock_. Because halted_ is set and waitingOnBlock_ is true, later passes idle until
// a live command arrives or setHaltPlay(false) clears both.
void TPlaySapienThread::stopPlaying(bool byLiveCommand) {
    halted_ = true;
    waitingOnBlock_ = true;
    post(WM_PLAY_HAS_ENDED, byLiveCommand ? PLAY_ENDED_BY_LIVE_COMMAND : 0, run_);
    playState_ = psStopped;
}

void TPlaySapienThread::DoExecute() {
    // The default wait lasts one idle period; pass may shorten it or move it later.
    Clock::time_point waitUntil = Clock::now() + kIdlePeriod;
    bool wait = false;
    uint64_t seen = 0;
    TAfterPass after;
    try {
        {
            const TScriptDocumentLockGuard document(documentLock_);
            const std::lock_guard lock(lock_);
            // orders_ is read under the same lock as the pass, so any order that follows the pass
            // counts as new.
            seen = orders_;
            wait = !pass(waitUntil, after);
        }
        // The deferred work runs only after both guards have released their locks.
        runAfterPass(after);
    } catch (const std::exception& error) {
        reportWorkerException(error.what());
        const std::lock_guard lock(lock_);
        stopPlaying();
        seen = orders_;
        wait = true;
    }
    if (wait) {
        std::unique_lock lock(lock_);
        // The predicate ends the wait early on a new order or on termination.
        wake_.wait_until(lock, waitUntil, [&] { return orders_ != seen || terminated(); });
    }
}

void TPlaySapienThread::runAfterPass(const TAfterPass& after) {
    if (after.clearTransmitter) {
        transmit_.sendClearCommand();
    }
    if (after.trigger && messenger_ != nullptr) {
        messenger_->broadcastTriggerRobotCommand(after.triggerLabel, after.triggerScript);
    }
}

bool TPlaySapienThread::pass(Clock::time_point& waitUntil, TAfterPass& after) {
    // STOP_TRANSMITTING is checked before the halt test, so it is served even while halted; it
    // only defers a transmitter clear and leaves the play state untouched.
    if (immediateCommand_ == STOP_TRANSMITTING) {
        immediateCommand_.clear();
        continuousCommand_ = false;
        after.clearTransmitter = true;
        return true;
    }
    // A halt idles the engine only while no live command is waiting; a live command is served
    // regardless.
    if (halted_ && immediateCommand_.empty()) {
        waitUntil = Clock::now() + kIdlePeriod;
        return false;
    }
    // The state from before serving lets serveLiveCommand tell whether a script was playing when
    // the command came.
    const int snapshot = playState_;
    if (!immediateCommand_.empty()) {
        // Taken and emptied in one step: a command set from now on waits for the next pass.
        const std::string name = std::move(immediateCommand_);
        const bool continuous = continuousCommand_;
        immediateCommand_.clear();
        continuousCommand_ = false;
        serveLiveCommand(name, continuous, snapshot);
        return true;
    }
    if (!currentBlockName_.empty()) {
        return playBlock(waitUntil, after);
    }
    // No block is left. The first such pass posts an end, including from psNotStarted; later
    // passes find psStopped and idle.
    if (snapshot != psStopped) {
        stopPlaying(); // the end of the chain, or a fresh engine with nothing to play
        return true;
    }
    waitUntil = Clock::now() + kIdlePeriod;
    return false;
}

void TPlaySapienThread::serveLiveCommand(const std::string& name, bool continuous, int snapshot) {
    const TCommandDetails& command = commandDatabase_.getCommandByName(name);
    // A trigger command sent live transmits nothing. It only releases a block that is waiting for
    // a trigger, moving past it and posting WM_RESUME_PLAY; otherwise it is dropped.
    if (isTriggerRobotCommand(command.specialUsageLabel)) {
        if (waitingForTrigger_) {
            moveToNext();
            post(WM_RESUME_PLAY);
        }
        return;
    }
    const bool terminate = sameText(name, "TERMINATE");
    // While ignoring, only TERMINATE or the ignore-off command get through.
    if (ignoring_ && !terminate && !isNamedOrLabelled(command, LABEL_IGNORE_OFF)) {
        return;
    }
    if (isNamedOrLabelled(command, LABEL_IGNORE_ON)) {
        ignoring_ = true;
        return;
    }
    // Every command that reaches this point, including ignore-off, ends ignoring and is
    // transmitted.
    ignoring_ = false;
    if (continuous) {
        playCommand(name, kContinuousWaitMs, -1);
    } else {
        playCommand(name, 0, 0);
    }
    // For example, with a script playing and a wait for a trigger pending, "walk" is sent but play
    // is not stopped. Because halted_ and waitingOnBlock_ were cleared when it was queued, the
    // next pass starts the waiting block again, which halts and posts WM_PAUSE_PLAY once more.
    const bool stops = snapshot != psStopped || terminate || isNamedOrLabelled(command, LABEL_STOP);
    if (stops && (terminate || !waitingForTrigger_)) {
        stopPlaying(true);
    }
}

bool TPlaySapienThread::playBlock(Clock::time_point& waitUntil, TAfterPass& after) {
    // The reset marker is replaced by the block hanging under start in the current document, with
    // all wait state cleared.
    if (currentBlockName_ == SCRIPT_RESET_OCCURRED) {
        currentBlockName_ = scriptDocument_->getFirstCommandBlockName();
        waitingOnBlock_ = false;
        waitingForTrigger_ = false;
        nextBlockStart_.reset();
        if (currentBlockName_.empty()) {
            stopPlaying(); // the new script has nothing below its start block
            return true;
        }
    }
    const TCommandBlock& block =
        scriptDocument_->findByIDOrDie(currentBlockName_, "TPlaySapienThread.Execute");
    const TCommandDetails& command = commandDatabase_.getCommandByName(block.commandName);
    // The block is started and true is returned, so the very next pass goes into the deadline
    // check.
    if (!waitingOnBlock_) {
        startBlock(block, command, after);
        return true;
    }
    const Clock::time_point deadline = waitStart_ + std::chrono::milliseconds(currentWait_);
    const Clock::time_point now = Clock::now();
    if (now < deadline) {
        // The engine sleeps at most kWaitStep at a time; for example, with 500 ms left it sets
        // waitUntil to now plus 10 ms.
        waitUntil = std::min(deadline, now + kWaitStep);
        return false;
    }
    // The next block's wait is anchored at this deadline, not at the wake-up time. For example,
    // with a deadline at 1000 ms and a wake-up at 1008 ms, the next block's wait starts at 1000
    // ms.
    nextBlockStart_ = deadline;
    moveToNext();
    return true;
}

void TPlaySapienThread::startBlock(const TCommandBlock& block, const TCommandDetails& command,
                                   TAfterPass& after) {
    // These two names switch the ignore mode; the block's command then goes through the branches
    // below like any other.
    if (sameText(command.commandName, LABEL_IGNORE_ON)) {
        ignoring_ = true;
    } else if (sameText(command.commandName, LABEL_IGNORE_OFF)) {
        ignoring_ = false;
    }
    const std::string& label = command.specialUsageLabel;
    // Nothing is transmitted. The halt makes pass idle until a live trigger command or an unhalt
    // comes.
    if (label == LABEL_WAIT_FOR_TRIGGER) {
        halted_ = true;
        waitingForTrigger_ = true;
        post(WM_PAUSE_PLAY);
    } else if (isTriggerRobotCommand(label)) {
        after.trigger = true;
        after.triggerLabel = label;
        after.triggerScript = block.triggerScript;
    } else if (label == LABEL_AGAIN) {
        if (!lastCommandName_.empty()) {
            playCommand(lastCommandName_, lastWaitTime_, 0);
        } else {
            const TCommandDetails* stop = commandDatabase_.getCommandBySpecialUsageLabel(LABEL_STOP);
            playCommand(stop != nullptr ? stop->commandName : std::string(LABEL_STOP), 0, 0);
        }
    } else {
        playCommand(command.commandName, block.modifiedWaitTime, 0);
    }
    waitingOnBlock_ = true;
    currentWait_ = label == LABEL_AGAIN ? lastWaitTime_ : block.modifiedWaitTime;
    const Clock::time_point now = Clock::now();
    // Keep the chain's schedule unless the engine fell far behind it (a pause, a slow device).
    waitStart_ = (nextBlockStart_ && now - *nextBlockStart_ < kIdlePeriod) ? *nextBlockStart_ : now;
    nextBlockStart_.reset();
    if (startedBlocks_.size() >= kStartedBlocksKept) {
        startedBlocks_.erase(startedBlocks_.begin());
    }
    startedBlocks_.push_back({block.blockID, command.commandName, currentWait_});
    post(WM_HIGHLIGHT_CURRENT_BLOCK);
}

void TPlaySapienThread::moveToNext() {
    waitingOnBlock_ = false;
    waitingForTrigger_ = false;
    const TCommandBlock* block = scriptDocument_->findByIDOrNil(currentBlockName_);
    // The current block is gone from the document, so the chain ends and the next pass posts the
    // end.
    if (block == nullptr) {
        currentBlockName_.clear();
        return;
    }
    const TCommandDetails& command = commandDatabase_.getCommandByName(block->commandName);
    previousBlockName_ = currentBlockName_;
    // AGAIN blocks leave the remembered command alone, so consecutive AGAIN blocks all repeat the
    // same earlier block.
    if (command.specialUsageLabel != LABEL_AGAIN) {
        lastCommandName_ = block->commandName;
        lastWaitTime_ = block->modifiedWaitTime;
    }
    currentBlockName_ = block->southLink;
    // Looping starts again at the topmost non-special block of this chain. For start→A→B, B's
    // empty south link leads back to A, because endOfNorthernChain skips the special start block.
    if (currentBlockName_.empty() && loopPlay_) {
        currentBlockName_ = scriptDocument_->endOfNorthernChain(previousBlockName_);
    }
}

void TPlaySapienThread::playCommand(const std::string& name, int waitTime, int repeatOverride) {
    // If the previously sent command is not interruptible and its default wait has not yet passed,
    // a stop is sent first. For example, a 2000 ms command sent 500 ms ago gets a stop. No stop is
    // sent when that command's name is no longer found.
    if (lastSendTime_ && !lastSentName_.empty()) {
        const TCommandDetails* previous = commandDatabase_.findCommandByName(lastSentName_);
        const auto sinceLast =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - *lastSendTime_);
        if (previous != nullptr && !previous->interruptible &&
            sinceLast.count() < previous->defaultWaitTime) {
            transmit_.sendStopCommand();
        }
    }
    transmit_.sendCommandToRobot(&commandDatabase_.getCommandByName(name), waitTime, repeatOverride);
    // The time and name are recorded for the interruption check on the next send.
    lastSendTime_ = Clock::now();
    lastSentName_ = name;
}

} // namespace quillon
