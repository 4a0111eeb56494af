/*
 * Tracks whether the session's current script is idle, paused or playing, and drives the session's
 * playback engine to match. Start, stop, pause and resume set the engine's flags first, then the
 * mode, and listeners hear each change through notify. Replacing a script reads the file first,
 * then swaps the document's content under the document lock. handleMessage maps the engine's and
 * other instances' messages onto the same operations. An end reported by the engine counts only
 * when its run number equals run_, which startRun returned, so an end left over from an earlier
 * run never stops a newer one.
 */
#include "ScriptPlayControl.h"

#include "InstanceMessenger.h"
#include "PlaySapienThread.h"
#include "QuillonSession.h"
#include "ScriptFile.h"
#include "SharedConstants.h"
#include "WindowMessages.h"

#include <algorithm>

namespace quillon {

// session_ is a reference, so the control must not outlive the session.
TScriptPlayControl::TScriptPlayControl(TQuillonSession& session) : session_(session) {}

void TScriptPlayControl::addListener(TPlayControlListener* listener) {
    // A listener added twice is held once, so it is told once per event; listeners are not owned.
    if (std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end()) {
        listeners_.push_back(listener);
    }
}

void TScriptPlayControl::removeListener(TPlayControlListener* listener) {
    // Removing a listener that was never added changes nothing.
    std::erase(listeners_, listener);
}

template <class Call> void TScriptPlayControl::notify(Call call) {
    // A listener may remove itself while being told.
    const std::vector<TPlayControlListener*> listeners = listeners_;
    for (TPlayControlListener* listener : listeners) {
        call(*listener);
    }
}

// Listeners are told even when the mode does not change, for example when resume runs while
// already playing.
void TScriptPlayControl::setPlayMode(TPlayMode mode) {
    playMode_ = mode;
    notify([mode](TPlayControlListener& listener) { listener.playModeChanged(mode); });
}

void TScriptPlayControl::startPlayingTheScript(const std::string& fromBlock) {
    // Only pmPlaying blocks a start; from pmPaused a new run starts.
    if (playMode_ == pmPlaying) {
        return;
    }
    // Cleared so that the stop sent when this run ends is not skipped because of a live command
    // sent before it.
    session_.liveCommands().clearLastCommand();
    TPlaySapienThread& engine = session_.playThread();
    TScriptDocument& document = session_.scriptDocument();
    engine.setScriptDocument(document);
    // An empty or unknown block name starts at the first command block: "B7" with no block "B7" in
    // the document plays from the top.
    const bool fromThere = !fromBlock.empty() && document.findByIDOrNil(fromBlock) != nullptr;
    // Kept for WM_PLAY_HAS_ENDED, whose lParam is compared with it.
    run_ = engine.startRun(fromThere ? fromBlock : document.getFirstCommandBlockName());
    engine.setLoopPlay(loop_);
    // Clears the halt that a previous endPlaying left set.
    engine.setHaltPlay(false);
    setPlayMode(pmPlaying);
}

void TScriptPlayControl::stopPlayingTheScript() {
    endPlaying(true);
}

void TScriptPlayControl::endPlaying(bool sendStop) {
    // Already idle: nothing is sent, so a second stop never sends the robot's stop command again.
    if (playMode_ == pmIdle) {
        return;
    }
    session_.playThread().setHaltPlay(true);
    setPlayMode(pmIdle);
    if (sendStop) {
        sendStopUnlessLastLive();
    }
}

void TScriptPlayControl::sendStopUnlessLastLive() {
    // The command labelled "stop", whatever the robot calls it; a robot without one gets nothing.
    const TCommandDetails* stop = session_.commandDatabase().getCommandBySpecialUsageLabel(LABEL_STOP);
    if (stop == nullptr) {
        return;
    }
    const std::string last = session_.liveCommands().lastCommand();
    // Skipped when the last live command was the stop, whether it was recorded under the robot's
    // command name or under the label itself.
    if (!sameText(last, stop->commandName) && !sameText(last, LABEL_STOP)) {
        session_.liveCommands().play(stop->commandName);
    }
}

void TScriptPlayControl::pauseTheScript() {
    // Only a playing script pauses; when idle or already paused this call does nothing.
    if (playMode_ != pmPlaying) {
        return;
    }
    session_.playThread().setPausePlay(true);
    setPlayMode(pmPaused);
}

// Unlike pause there is no mode check: the pause flag is cleared and pmPlaying is reported
// whatever the mode was.
void TScriptPlayControl::resumeTheScript() {
    session_.playThread().setPausePlay(false);
    setPlayMode(pmPlaying);
}

void TScriptPlayControl::playAndBroadcast(const std::string& fromBlock) {
    // The broadcast goes out even when the start was ignored because the script was already
    // playing.
    startPlayingTheScript(fromBlock);
    session_.messenger().broadcastStartPlayCommand();
}

void TScriptPlayControl::stopAndBroadcast() {
    // Other instances are told only when something here was actually stopped.
    if (playMode_ != pmIdle) {
        stopPlayingTheScript();
        session_.messenger().broadcastStopPlayCommand();
    }
}

void TScriptPlayControl::setLoop(bool loop) {
    loop_ = loop;
    // The engine's flag is set together with loop_; startPlayingTheScript also passes loop_ on
    // again at every start.
    session_.playThread().setLoopPlay(loop);
}

void TScriptPlayControl::loadScript(const std::string& fileName) {
    // The engine's block is reset only when the script is playing or paused.
    install(TScriptFile::load(fileName, session_.commandDatabase()), fileName, playMode_ != pmIdle);
}

void TScriptPlayControl::install(TScriptFileContent content, const std::string& fileName,
                                 bool restartEngine) {
    {
        // The swap and the reset marker are done under one hold of the lock, so anyone holding it
        // sees both or neither.
        const TScriptDocumentLockGuard lock(session_.documentLock());
        session_.scriptDocument().swapContent(*content.document);
        if (restartEngine) {
            session_.playThread().setCurrentBlockName(SCRIPT_RESET_OCCURRED);
        }
    }
    // The loop setting comes from the new file and replaces any setting the user made.
    setLoop(content.loop);
    notify([&fileName](TPlayControlListener& listener) { listener.scriptReplaced(fileName); });
}

void TScriptPlayControl::changeScript(const std::string& fileName) {
    // Read first: a script that fails to load never interrupts the one playing.
    TScriptFileContent content = TScriptFile::load(fileName, session_.commandDatabase());
    // The old script is paused only after the new one has been read; resumeTheScript then reports
    // pmPlaying.
    pauseTheScript();
    // Cleared so that the next stop check does not compare against a command sent under the old
    // script.
    session_.liveCommands().clearLastCommand();
    install(std::move(content), fileName, true);
    resumeTheScript();
}

void TScriptPlayControl::newScript() {
    // Stopped first, with the robot's stop command, before the content is cleared.
    stopPlayingTheScript();
    {
        const TScriptDocumentLockGuard lock(session_.documentLock());
        TScriptDocument& document = session_.scriptDocument();
        document.Clear();
        // The start block is marked special.
        document.newCommandBlock(TScriptDocument::kStartBlockID).isSpecial = true;
    }
    // An empty name tells listeners that New emptied the script.
    notify([](TPlayControlListener& listener) { listener.scriptReplaced({}); });
}

bool TScriptPlayControl::handleMessage(uint32_t message, uint32_t wParam, uint32_t lParam) {
    switch (message) {
    case WM_HIGHLIGHT_CURRENT_BLOCK: {
        // The block name is read when the message is handled, not when it was posted.
        const std::string block = session_.playThread().currentBlockName();
        notify([&block](TPlayControlListener& listener) { listener.blockStarted(block); });
        return true;
    }
    case WM_PLAY_HAS_ENDED:
        // An end belongs to the run it ended. One posted before the current run began (the engine's
        // idle start, a run just replaced) must not stop the run now playing, nor, handled after a live
        // command ended this run, send a stop that undoes that command; neither must an end the engine
        // has since played on from. No stop follows the live command that ended playing: it would
        // replace it at the transmitter, or undo it.
        if (lParam == run_ && session_.playThread().playState() != TPlaySapienThread::psPlaying) {
            endPlaying(wParam != PLAY_ENDED_BY_LIVE_COMMAND);
        }
        return true;
    // The engine halted at a block that waits for a trigger; listeners hear waitingForTrigger
    // after the mode has become pmPaused.
    case WM_PAUSE_PLAY:
        pauseTheScript();
        notify([](TPlayControlListener& listener) { listener.waitingForTrigger(); });
        return true;
    case WM_RESUME_PLAY:
        resumeTheScript();
        return true;
    case WM_BROADCAST_START_PLAY:
        // A broadcast carries no block, so the script plays from its top.
        startPlayingTheScript();
        return true;
    case WM_BROADCAST_END_PLAY:
        stopPlayingTheScript();
        return true;
    case WM_BROADCAST_TRIGGER_ROBOT:
        triggerFromAnotherInstance(wParam, lParam);
        return true;
    default:
        return false;
    }
}

// A trigger meant for another robot or instance is dropped.
void TScriptPlayControl::triggerFromAnotherInstance(uint32_t wParam, uint32_t lParam) {
    TInstanceMessenger& messenger = session_.messenger();
    const TInstanceMessenger::TTrigger trigger = TInstanceMessenger::decodeTrigger(wParam, lParam);
    if (!messenger.triggerIsForUs(trigger)) {
        return;
    }
    if (trigger.withScript) {
        // Listeners learn the script's name before changeScript reads it.
        const std::string script = session_.passParameters().getTriggerScript(session_.robotName());
        notify([&script](TPlayControlListener& listener) { listener.triggered(script); });
        changeScript(session_.layout().buildScriptFilespec(session_.robotName(), script));
    } else {
        notify([](TPlayControlListener& listener) { listener.triggered({}); });
        // Without a script, the trigger releases the waiting block: the engine moves past it and
        // the script resumes.
        session_.playThread().moveToNextCommandBlock();
        resumeTheScript();
    }
}

} // namespace quillon
