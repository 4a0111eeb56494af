/*
 * Connects an owned TVoiceListener to a TVoiceCommandRouter. The listener's recognised signal
 * reaches recognised(), which may echo the text to a remote caller, has the router act on it,
 * tells the observers and then continues listening; speechHeard is forwarded to the router. The
 * thresholds are kept here and sent to the recognition engine on request. Observers are raw
 * pointers and are not owned.
 */
#include "VoiceInput.h"

#include "QuillonSession.h"
#include "RecoThread.h"
#include "RemoteCaller.h"
#include "VoiceListener.h"

#include <algorithm>

namespace quillon {

TVoiceInput::TVoiceInput(TQuillonSession& session, std::unique_ptr<TMicrophone> microphone,
                         TMicrophone::TShutdownStatus shuttingDown)
    : session_(session), router_(session),
      listener_(std::make_unique<TVoiceListener>(session.recoThread(), std::move(microphone),
                                                 std::move(shuttingDown))) {
    // listener_ is the connection context, so the lambdas are dropped with listener_; members are
    // destroyed in reverse order, so listener_ goes before router_ does.
    QObject::connect(
        listener_.get(), &TVoiceListener::recognised, listener_.get(),
        [this](const std::string& text, const std::string& statistics) { recognised(text, statistics); });
    QObject::connect(listener_.get(), &TVoiceListener::speechHeard, listener_.get(),
                     [this] { router_.speechHeard(); });
}

TVoiceInput::~TVoiceInput() {
    // Stops listening only when recognition is running or the listener is listening.
    if (listener_->recognitionRunning() || listener_->listening()) {
        listener_->stopListening();
    }
}

template <class Call> void TVoiceInput::tellObservers(Call call) {
    // An observer may leave while it is told.
    for (TVoiceInputObserver* observer : std::vector(observers_)) {
        call(*observer);
    }
}

void TVoiceInput::setRemoteCaller(TRemoteCaller* caller) {
    remoteCaller_ = caller;
    // A null caller also clears the call audio.
    listener_->setCallAudio(caller != nullptr ? &caller->callAudio() : nullptr);
}

void TVoiceInput::startRecognition() {
    listener_->startRecognition();
}

void TVoiceInput::stopListening() {
    listener_->stopListening();
}

void TVoiceInput::sendThresholdsToEngine(int third) {
    // third is passed through unchanged as the engine's third argument; restoreThresholds passes
    // 1.
    session_.recoThread().getSetVolumeThresholds_SyncCall().doSetVolumeThresholds_ext(
        thresholds_.userVoice, thresholds_.backgroundNoise, third);
}

void TVoiceInput::restoreThresholds() {
    stopListening();
    sendThresholdsToEngine(1);
    tellObservers([this](TVoiceInputObserver& observer) { observer.thresholdsChanged(thresholds_); });
}

void TVoiceInput::addObserver(TVoiceInputObserver* observer) {
    // There is no duplicate check: an observer added twice is told twice, and removeObserver
    // removes every copy.
    observers_.push_back(observer);
}

void TVoiceInput::removeObserver(TVoiceInputObserver* observer) {
    observers_.erase(std::remove(observers_.begin(), observers_.end(), observer), observers_.end());
}

void TVoiceInput::recognised(const std::string& text, const std::string& statistics) {
    TVoiceAction action;
    action.phrase = text;
    try {
        // The caller sees the text before it is acted on; for kDisplayCommandList it gets the
        // active phrases instead, joined with CRLF.
        if (remoteCaller_ != nullptr && remoteCaller_->tellsCaller()) {
            remoteCaller_->sendChatMessageToCaller(text == TRemoteCaller::kDisplayCommandList
                                                       ? implode(activePhrases_, CRLF)
                                                       : "RECOGNIZED TEXT: " + std::string(CRLF) + text);
        }
        // If actOn throws, action keeps the kind vaNothing set above, so continueListening goes on
        // to the next utterance.
        action = router_.actOn(text);
    } catch (...) {
        // A phrase that could not be acted on does not end the run.
        const std::exception_ptr error = std::current_exception();
        continueListening(action);
        tellObservers([&](TVoiceInputObserver& observer) { observer.phraseFailed(text, statistics, error); });
        return;
    }
    try {
        tellObservers(
            [&](TVoiceInputObserver& observer) { observer.phraseActedOn(text, statistics, action); });
    } catch (...) {
        // An observer's exception still lets listening continue before it is rethrown.
        continueListening(action);
        throw;
    }
    continueListening(action);
}

void TVoiceInput::continueListening(const TVoiceAction& action) {
    // Terminate ends listening; any other phrase starts the next utterance only while the
    // recognition run is still going.
    if (action.kind == TVoiceAction::vaTerminate) {
        listener_->stopListening();
    } else if (listener_->recognitionRunning()) {
        listener_->beginNextUtterance();
    }
}

} // namespace quillon
