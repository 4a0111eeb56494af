/*
 * Runs one incoming call at a time: it answers only the approved caller, has the client send that
 * caller's audio to the host's audio server, and then drives a timer-paced state machine. The
 * state machine plays prompts, records the caller's voice and background noise, judges the two
 * recordings and hands the call to voice control. Events reach handleSkypeEvents through the
 * manager subscription made in startUp or onAuthorization. A RINGING status asks for the partner
 * handle, the PARTNER_HANDLE reply decides whether to answer, INPROGRESS starts calibration, and
 * an ending status tears the call down. The host's timer calls nextEvent, which runs one
 * calibrationStep and schedules the next from that step's prompt length. loadPrompts must run
 * before the first step, because playWaveFileToRemote raises while no prompts are loaded.
 */
#include "SkypeLink.h"

#include "AppPaths.h"
#include "AudioQueue.h"
#include "ErrorLog.h"
#include "QuillonError.h"
#include "RecoThread.h"
#include "SkypeCallAudio.h"
#include "SkypeCommManager.h"
#include "SkypeData.h"
#include "SkypeLinkHost.h"
#include "SkypeTransport.h"
#include "Trace.h"
#include "VolumeThresholds.h"

#include <algorithm>

namespace quillon {

namespace {

// After "talk now", the caller has this long to talk.
constexpr int kVoiceRecordingMs = 4000;
// The pause after the verdict prompt before step 5 starts recognition.
constexpr int kAfterVerdictMs = 500;
// The delay from the answer's confirmation to the welcome prompt (step 0).
constexpr int kFirstStepMs = 1000;
// Step 5 schedules step 6 this soon; step 6 then waits kVideoStepMs before the default case resets
// the machine.
constexpr int kRecognitionStepMs = 100;
constexpr int kVideoStepMs = 1000;

// The statuses that end a call; FINISHED is the one a call we answered ends with.
bool isCallOver(const std::string& status) {
    // The match is exact and case-sensitive, so "RINGING", "INPROGRESS" or "finished" all return
    // false.
    for (const char* over : {"FINISHED", "FAILED", "MISSED", "REFUSED", "BUSY", "CANCELLED"}) {
        if (status == over) {
            return true;
        }
    }
    return false;
}

int interval(int64_t milliseconds) {
    // Clamps to the range 0 to 600000 before narrowing to int, so a negative or oversized duration
    // cannot wrap. For example, -1 becomes 0 and 900000 becomes 600000.
    return static_cast<int>(std::clamp<int64_t>(milliseconds, 0, 600'000));
}

} // namespace

TSkypeLink::TSkypeLink(TSkypeCommManager& manager, TSkypeTransport& transport, TSkypeCallAudio& callAudio,
                       TRecoThread& recoThread, TSkypeLinkHost& host)
    : manager_(manager), transport_(transport), callAudio_(callAudio), recoThread_(recoThread), host_(host) {}

TSkypeLink::~TSkypeLink() {
    // Unsubscribing drops the manager's callbacks, which capture this, before the object is gone.
    shutDown();
}

void TSkypeLink::log(const std::string& text) {
    host_.showSkypeMessage(text);
}

void TSkypeLink::startUp() {
    // Resets every per-call field; the recordings and the loaded prompts are kept.
    currentCallID_ = -1;
    callerHandle_.clear();
    chatName_.clear();
    chatCreated_ = false;
    applicationCreated_ = false;
    hangUpRequested_ = false;
    callInProgress_ = false;
    callAudio_.setVideoSendStarted(false);
    callAudio_.setCallConnected(false);
    resetStateMachine();
    // Registers three callbacks under kSubscriberName: messages go to the log, outgoing commands
    // go through the transport, and parsed replies go to handleSkypeEvents.
    manager_.subscribe(
        kSubscriberName, [this](const std::string& text) { log(text); },
        [this](const std::string& text) { return transport_.sendSkypeCommand(text); },
        [this](TSkypeData& data) { handleSkypeEvents(data); });
}

void TSkypeLink::loadPrompts() {
    // The new container is filled completely before it replaces the old one, so if addAudioPrompt
    // raises, the prompts loaded earlier stay in use.
    auto prompts = std::make_unique<TAudioPromptsContainer>();
    for (const char* prompt :
         {kWelcomePrompt, kBeepPrompt, kNoiseLevelsPrompt, kTestingNoisePrompt, kSystemReadyPrompt,
          kInternalErrorPrompt, kVolumeProblemsPrompt, kCriticalVolumeErrorPrompt}) {
        prompts->addAudioPrompt(prompt);
    }
    audioPrompts_ = std::move(prompts);
}

void TSkypeLink::shutDown() {
    manager_.unsubscribe(kSubscriberName);
}

void TSkypeLink::onAuthorization() {
    manager_.subscribe(
        kSubscriberName, [this](const std::string& text) { log(text); },
        [this](const std::string& text) { return transport_.sendSkypeCommand(text); },
        [this](TSkypeData& data) { handleSkypeEvents(data); });
    // applicationCreated_ becomes true only when the manager reports the CREATE APPLICATION
    // command back (see handleSkypeEvents), and callFinished and clientWentAway clear it again.
    if (!applicationCreated_) {
        log("INTERNAL: Creating the QUILLONSKYPE application");
        manager_.createSkypeApplication(kSubscriberName, kApplicationName);
    }
}

void TSkypeLink::clientWentAway() {
    // This is true for a call that is still ringing with no handle yet; callFinished then skips
    // the "has ended" activity line.
    if (currentCallID_ >= 0) {
        log("INTERNAL: The Skype client has gone away: ending call " + std::to_string(currentCallID_) + ".");
        callFinished();
    }
    // A client that comes back knows nothing of our application.
    applicationCreated_ = false;
}

// ---- Notifications ----

void TSkypeLink::handleSkypeEvents(TSkypeData& data) {
    // Dispatches on the dynamic type of the parsed reply. A type that none of the branches matches
    // is ignored.
    if (auto* call = dynamic_cast<TSKD_CallStatus*>(&data)) {
        onCallStatus(*call);
    } else if (auto* property = dynamic_cast<TSKD_CallPropertyData*>(&data)) {
        // Only the partner-handle reply for the call that RINGING stored in currentCallID_ is
        // considered; any other property or call is dropped here.
        if (property->callID != currentCallID_ || property->propertyName != "PARTNER_HANDLE") {
            return;
        }
        // The approved name is read from the host on every reply, so a change in the window
        // applies to the next call.
        const std::string approved = trim(host_.approvedUser());
        // Letter case counts: a name that differs only in case is someone else. Nobody is approved by
        // an empty name, and a call is answered once.
        if (!approved.empty() && property->propertyValue == approved && callerHandle_.empty()) {
            // The handle is stored before answering, because a non-empty callerHandle_ is what
            // makes onCallStatus refuse other ringing calls and accept this call's INPROGRESS.
            callerHandle_ = property->propertyValue;
            host_.linkActivity("Answering the call from " + callerHandle_ + ".");
            manager_.cmdAnswerCall(kSubscriberName, property->callID);
        } else {
            host_.linkActivity("A call from " + property->propertyValue + " was not answered: " +
                               (approved.empty() ? std::string("nobody is approved yet.")
                                                 : "only " + approved + " may call."));
            log("INTERNAL: Not answering call " + std::to_string(property->callID) + " from " +
                property->propertyValue + ".");
        }
    } else if (auto* video = dynamic_cast<TSKD_CallVideoStatus*>(&data)) {
        // The flag is set only for the current call once it is in progress. It lets step 6 skip
        // starting video and lets callFinished stop it.
        if (video->status == "STARTING" && video->callID == currentCallID_ && callInProgress_) {
            callAudio_.setVideoSendStarted(true);
        }
    } else if (auto* command = dynamic_cast<TSKD_SimpleCommand*>(&data)) {
        if (command->commandText == std::string("CREATE APPLICATION ") + kApplicationName) {
            applicationCreated_ = true;
        }
    } else if (auto* chat = dynamic_cast<TSKD_ChatData*>(&data)) {
        // The chat with this caller only: "$" + the handle, then the chat's own suffix or nothing, so a
        // caller named "bob" is not given the chat of "bobby".
        const std::string mark = "$" + callerHandle_;
        // With handle "bob", mark is "$bob". For a chat named "x$bob;y", behind points at ';' and
        // the chat is accepted. behind is nonsense when at is npos, but it is only read after that
        // check.
        const size_t at = chat->chatName.find(mark);
        const size_t behind = at + mark.size();
        if (callInProgress_ && !callerHandle_.empty() && at != std::string::npos &&
            (behind == chat->chatName.size() || chat->chatName[behind] == ';')) {
            log("INTERNAL: Chat Created.");
            chatName_ = chat->chatName;
            chatCreated_ = true;
        }
    }
}

void TSkypeLink::onCallStatus(const TSKD_CallStatus& data) {
    if (data.status == "RINGING") {
        // With answering off, the call is ignored entirely and currentCallID_ is left as it was.
        if (!host_.answerCalls()) {
            return;
        }
        // The call we answered keeps the link: another caller ringing meanwhile is left alone.
        if (!callerHandle_.empty()) {
            log("INTERNAL: Call " + std::to_string(data.callID) + " rings while call " +
                std::to_string(currentCallID_) + " is on; not answering it.");
            return;
        }
        // The ID is stored before the handle request, so the reply can be matched at the
        // PARTNER_HANDLE check. A second ring before that reply replaces the ID, and the first
        // reply is then ignored.
        currentCallID_ = data.callID;
        log("INTERNAL: Requesting caller partner name");
        manager_.cmdGetCallPartnerHandle(kSubscriberName, data);
    } else if (data.status == "INPROGRESS" && data.callID == currentCallID_) {
        // Only a call we answered, and once: the client may confirm it twice, or the user may answer
        // someone else's call by hand.
        if (!callerHandle_.empty() && !callInProgress_) {
            callAnswered(data.callID);
        }
    } else if (isCallOver(data.status) && data.callID == currentCallID_) {
        // Only a call with a handle went through callAnswered and needs the full teardown.
        if (!callerHandle_.empty()) {
            callFinished();
        } else {
            // A call we never answered took nothing over: voice control goes on as it was.
            currentCallID_ = -1;
        }
    }
}

void TSkypeLink::callAnswered(int callID) {
    // callInProgress_ set first makes any repeated INPROGRESS a no-op and enables the video and
    // chat handlers.
    callInProgress_ = true;
    callAudio_.setCallConnected(true);
    // Voice control stops listening before the call's audio is redirected; callFinished restarts
    // nothing here but restores its thresholds.
    host_.voiceControlStopListening();
    host_.linkActivity("In a call with " + callerHandle_ + ": measuring the caller's voice and background.");
    log("Redirecting remote audio input to our server.");
    // The host opens its audio server for the client's stream and returns the port the client is
    // told to send to.
    manager_.sendIncomingAudioToUs(kSubscriberName, callID, host_.acceptCallAudio());
    callAudio_.resetStatistics();
    manager_.createChat(kSubscriberName, callerHandle_);
    host_.setLedBlinking(true);
    stateMachine_ = smCalibrateAudio;
    stateStep_ = 0;
    // Starts the machine at step 0 (the welcome prompt) after kFirstStepMs.
    host_.startNextEventTimer(kFirstStepMs);
}

void TSkypeLink::callFinished() {
    const int callID = currentCallID_;
    if (!callerHandle_.empty()) {
        host_.linkActivity("The call with " + callerHandle_ + " has ended.");
    }
    // Whatever was being heard is dumped first, before the audio server is refused and the
    // listening state is cleared.
    stopListeningAndDump("end-of-call-dump.raw");
    host_.setLedBlinking(false);
    if (callAudio_.videoSendStarted()) {
        manager_.stopSendingVideo(kSubscriberName, callID);
        callAudio_.setVideoSendStarted(false);
    }
    callAudio_.setCallConnected(false);
    host_.refuseCallAudio();
    log("INTERNAL: Stop Listening");
    // Stopping the timer means no nextEvent runs against the cleared call.
    host_.stopNextEventTimer();
    currentCallID_ = -1;
    callerHandle_.clear();
    chatName_.clear();
    chatCreated_ = false;
    // Clearing this makes the next onAuthorization create the application again.
    applicationCreated_ = false;
    hangUpRequested_ = false;
    callInProgress_ = false;
    resetStateMachine();
    // Last: voice control may fail here, and the call is over whatever it says.
    host_.voiceControlStopListening();
    host_.voiceControlRestoreThresholds();
}

// ---- The state machine ----

void TSkypeLink::resetStateMachine() {
    stateMachine_ = smNone;
    stateStep_ = 0;
}

void TSkypeLink::nextEvent() {
    // The timer is stopped on each tick, so another tick comes only if this step schedules one.
    host_.stopNextEventTimer();
    // Set by judgeRecordings when the verdict prompt is an error. The tick after that prompt ends
    // the call instead of advancing; the teardown itself happens in callFinished when onCallStatus
    // sees an ending status.
    if (hangUpRequested_) {
        stopListeningAndDump("self-triggered-hang-up");
        manager_.cmdEndCall(kSubscriberName, currentCallID_);
        return;
    }
    doStateMachine();
}

void TSkypeLink::doStateMachine() {
    switch (stateMachine_) {
    case smNone:
        return;
    case smCalibrateAudio:
        calibrationStep();
        return;
    }
    // Reached only for a state value that neither case handles.
    throw EQuillonError(
        "(TfrmSkypeInterface.doStateMachine) Don't know how to handle the given state machine.");
}

void TSkypeLink::calibrationStep() {
    // Each case sets next to how long its prompt plays. For example, in step 1 a beep of 300 ms
    // gives 300 + 4000 = 4300 ms before step 2 runs.
    int64_t next = -1;
    switch (stateStep_) {
    case 0:
        log("Playing welcome message.");
        next = playWaveFileToRemote(kWelcomePrompt);
        break;
    case 1:
        log("Playing \"talk now\" beep.");
        // Listening starts before the beep, so everything the caller says after it is in the
        // queue.
        callAudio_.startListening();
        next = playWaveFileToRemote(kBeepPrompt) + kVoiceRecordingMs;
        break;
    case 2:
        log("Playing \"don't talk now\" prompt.");
        // The queue is read before stopListeningAndDump stops it; the reverse order would lose the
        // recording.
        userVoiceRecording_ = takeRecording(kVoiceTestWaveFile);
        stopListeningAndDump("test-user-voice-record.raw");
        next = playWaveFileToRemote(kNoiseLevelsPrompt);
        break;
    case 3:
        log("Recording remote background noise.");
        callAudio_.startListening();
        next = playWaveFileToRemote(kTestingNoisePrompt);
        break;
    case 4:
        backgroundNoiseRecording_ = takeRecording(kNoiseTestWaveFile);
        callAudio_.stopListening();
        // judgeRecordings may set hangUpRequested_, in which case the next tick ends the call
        // instead of running step 5.
        next = judgeRecordings() + kAfterVerdictMs;
        break;
    case 5:
        log("Beginning voice recognition.");
        host_.linkActivity("Listening to " + callerHandle_ + "'s commands.");
        log("INTERNAL: Start Recognition");
        manager_.setAudioOutputToDefault(kSubscriberName, currentCallID_);
        callAudio_.startListening();
        host_.voiceControlStartRecognition();
        next = kRecognitionStepMs;
        break;
    case 6:
        log("Beginning video transmission.");
        // Skipped when the client already reported the video as STARTING.
        if (!callAudio_.videoSendStarted()) {
            manager_.startSendingVideo(kSubscriberName, currentCallID_);
        }
        next = kVideoStepMs;
        break;
    default:
        // Past step 6 the machine goes back to smNone and schedules no timer, ending the chain.
        resetStateMachine();
        return;
    }
    // stateStep_ advances only on the cases that returned a delay.
    ++stateStep_;
    host_.startNextEventTimer(interval(next));
}

void TSkypeLink::stopListeningAndDump(const char* dumpFile) {
    try {
        // Only EQuillonError is caught; the dump file name is appended to the recordings folder.
        callAudio_.stopListening(recordingsFolder() + dumpFile);
    } catch (const EQuillonError& error) {
        // The dump is for diagnosis: the call goes on, or ends, as it would without it.
        log(std::string("Unable to keep the call's audio: ") + error.what());
    }
}

TDynamicSmallIntArray TSkypeLink::takeRecording(const char* waveFile) {
    const TAudioQueue& queue = callAudio_.queue();
    TDynamicSmallIntArray samples = callAudio_.queueContents();
    // The engine measures and writes at its own rate, as it hears the caller.
    if (queue.sampleRate() != TRecoThread::kSampleRate && !samples.empty()) {
        TDynamicCharArray halved;
        TAudioQueue::downSample(queue.sampleRate(), TRecoThread::kSampleRate, halved,
                                samplesToBytes(samples));
        samples = bytesToSamples(halved);
    }
    // An empty recording writes no file and is returned empty, which judgeRecordings treats as no
    // measurement.
    if (!samples.empty()) {
        try {
            recoThread_.getCreateWaveFile_SyncCall().doCreateWaveFile_ext(recordingsFolder() + waveFile,
                                                                          samples);
        } catch (const EQuillonError& error) {
            // The measurement is taken from the samples; the file is only for the user to listen to.
            log(std::string("Unable to keep the recording: ") + error.what());
        }
    }
    return samples;
}

int64_t TSkypeLink::judgeRecordings() {
    int voice = -1;
    int noise = -1;
    bool measured = false;
    // Both recordings must be non-empty. checkRecordings may also raise, and any std::exception
    // leaves measured false.
    if (!userVoiceRecording_.empty() && !backgroundNoiseRecording_.empty()) {
        try {
            TVolumeThresholds::checkRecordings(userVoiceRecording_, backgroundNoiseRecording_);
            int silence = -1;
            recoThread_.getVolumeAnalysis_SyncCall().doVolumeAnalysis_ext(
                3, userVoiceRecording_, backgroundNoiseRecording_, voice, noise, silence);
            trace("skype", "Volume analysis completed.");
            measured = true;
        } catch (const std::exception& error) {
            // A recording too short to judge is as good as none.
            log(std::string("INTERNAL: ") + error.what());
        }
    }
    // Without a measurement the internal-error prompt plays and the following tick hangs up.
    if (!measured) {
        writeErrorLog("SKYPE MODULE: FBackgroundNoiseAudioData or FUserVoiceAudioData was nil.");
        hangUpRequested_ = true;
        return playWaveFileToRemote(kInternalErrorPrompt);
    }
    host_.showVolumeThresholds(voice, noise);
    int64_t duration = 0;
    switch (TVolumeThresholds::verdict(voice, noise)) {
    case TVolumeThresholds::vSuccess:
        log("Playing \"system is ready\" prompt.");
        duration = playWaveFileToRemote(kSystemReadyPrompt);
        break;
    case TVolumeThresholds::vWarning:
        log("Playing \"system is ready but with problems\" prompt.");
        duration = playWaveFileToRemote(kVolumeProblemsPrompt);
        break;
    // A failed verdict returns before the thresholds are set and before the welcome chat is sent.
    case TVolumeThresholds::vFailure:
        log("Playing \"volume thresholds are faulty\" prompt.");
        hangUpRequested_ = true;
        return playWaveFileToRemote(kCriticalVolumeErrorPrompt);
    }
    // Our speech server's analysis only measures: the caller's levels are handed to it here, and voice
    // control gives it the microphone's back when the call ends.
    recoThread_.getSetVolumeThresholds_SyncCall().doSetVolumeThresholds_ext(voice, noise, 1);
    // The message is dropped if the chat has not been reported created by this point.
    sendChatMessageToCaller(std::string("Welcome to the Quillon remote control system!") + CRLF + CRLF +
                            "To get a list of available commands say: \"" + kDisplayCommandList + "\"." +
                            CRLF);
    return duration;
}

// ---- Requests ----

TDynamicStringArray TSkypeLink::postProcessContext(const TDynamicStringArray& phrases) {
    // For example, {"TERMINATE", "OPEN_Cmds", "GO"} gives {"GO", kDisplayCommandList}. An empty
    // list raises because TERMINATE is missing.
    TDynamicStringArray filtered;
    bool terminateFound = false;
    for (const std::string& phrase : phrases) {
        if (phrase == "TERMINATE") {
            terminateFound = true;
            continue;
        }
        if (isStringInString("_Cmds", phrase, false) || isStringInString("_COMMANDS", phrase, false) ||
            isStringInString("TRIGGER", phrase, false)) {
            continue;
        }
        filtered.push_back(phrase);
    }
    // This is appended even when TERMINATE is absent, but the raise below discards the list in
    // that case.
    filtered.push_back(kDisplayCommandList);
    if (!terminateFound) {
        throw EQuillonError("(TfrmSkypeInterface.postProcessContext) Unable to find the TERMINATE command in "
                            "the phrase list.");
    }
    return filtered;
}

void TSkypeLink::sendChatMessageToCaller(const std::string& text) {
    if (chatCreated_) {
        manager_.sendChatMessage(kSubscriberName, chatName_, text);
    }
}

int64_t TSkypeLink::playWaveFileToRemote(const std::string& promptName) {
    // Raises before anything is sent to the client.
    if (!audioPrompts_) {
        throw EQuillonError("(TfrmSkypeInterface.playWaveFileToRemote) The audio prompts are not loaded.");
    }
    manager_.playWaveFileToRemote(kSubscriberName, audioPrompts_->getFullPromptFilename(promptName),
                                  currentCallID_);
    // The returned length is what calibrationStep turns into the next timer interval.
    return audioPrompts_->getDuration(promptName);
}

} // namespace quillon
