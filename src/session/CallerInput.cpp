/*
 * Joins the Skype link to the session as a remote caller. The transport's callbacks arrive through
 * the TSkypeTransportClient methods. Lines and replies are queued and handed one at a time to the
 * command manager through queued calls on context_, so they are handled on this thread in arrival
 * order. The link reaches back through the TSkypeLinkHost methods to drive the single-shot event
 * timer, the audio server's accepting state, the voice input and the observer. The constructor
 * builds the timer, transport, audio server and link in that order, and shutDown undoes them once,
 * also from the destructor.
 */
#include "CallerInput.h"

#include "AppPaths.h"
#include "ErrorLog.h"
#include "IniFile.h"
#include "QuillonSession.h"
#include "SharedConstants.h"
#include "SkypeCommManager.h"
#include "SkypeLink.h"
#include "Trace.h"
#include "VoiceInput.h"

#include <QTimer>

namespace quillon {

TCallerInput::TCallerInput(TQuillonSession& session, TVoiceInput& voice, const TSkypeServices& services)
    : session_(session), voice_(voice), manager_(std::make_unique<TSkypeCommManager>()) {
    // The timer is a child of context_, so it is freed with it; its timeout runs the link's next
    // event and logs a failure rather than letting it escape the event loop.
    nextEvent_ = new QTimer(&context_);
    nextEvent_->setSingleShot(true);
    // A coarse timer may fire 5 % early: the next prompt would cut off the end of the one playing.
    nextEvent_->setTimerType(Qt::PreciseTimer);
    QObject::connect(nextEvent_, &QTimer::timeout, &context_, [this] {
        try {
            link_->nextEvent();
        } catch (const std::exception& error) {
            logFailure(error);
        }
    });
    transport_ = services.makeTransport(TSkypeLink::kApplicationName, *this);
    // The server hands received bytes to audioArrived and its own log lines to log, with the call
    // audio's receive buffer size.
    audioServer_ =
        services.makeAudioServer([this](const uint8_t* data, size_t size) { audioArrived(data, size); },
                                 [this](const std::string& line) { log(line); },
                                 static_cast<int>(TSkypeCallAudio::kReceiveBufferSize));
    // A missing key reads as 0, which lets the system choose the port.
    const int port = TIniFile(IniFileName("quillon")).readInteger(SECTION_SKYPE, kAudioPortKey, 0);
    // A failure to listen does not raise: the reason stays in audioServerError_ and is logged
    // again by startUp when the port is still 0.
    if (!audioServer_->open(port, audioServerError_)) {
        trace("skype", "The call audio server cannot listen: " + audioServerError_);
    }
    TSkypeLinkHost& host = *this;
    // The link is made last because it takes the manager, the transport and the call audio built
    // above, with this object as its host.
    link_ = std::make_unique<TSkypeLink>(*manager_, *transport_, callAudio_, session_.recoThread(), host);
    // The voice input learns of the caller here, and shutDown clears it.
    voice_.setRemoteCaller(this);
}

// Without an observer the call is dropped, so log lines and counts reach only the trace.
template <class Call> void TCallerInput::tellObserver(Call call) {
    if (observer_ != nullptr) {
        call(*observer_);
    }
}

TCallerInput::~TCallerInput() {
    shutDown();
}

int TCallerInput::audioPort() const {
    return audioServer_->port();
}

// A failure to load the prompts is logged, and the link, the reduced vocabulary and the discovery
// attempt stay in place.
void TCallerInput::startUp() {
    link_->startUp();
    session_.setReducedVocabulary(true);
    log(transport_->initiateSkype() ? "Skype discovery attempt SUCCEEDED."
                                    : "Skype discovery attempt FAILED.");
    if (audioServer_->port() == 0) {
        log("ERROR: Unable to listen for the call audio: " + audioServerError_);
    }
    try {
        link_->loadPrompts();
    } catch (const std::exception& error) {
        logFailure(error);
    }
}

void TCallerInput::shutDown() {
    // The guard lets the destructor run after an explicit shutDown without closing anything twice.
    if (isShutDown_) {
        return;
    }
    isShutDown_ = true;
    // The timer stops and the audio server closes before the link shuts down. The reduced
    // vocabulary and the voice input's caller are put back as startUp and the constructor set
    // them.
    nextEvent_->stop();
    audioServer_->close();
    session_.setReducedVocabulary(false);
    voice_.setRemoteCaller(nullptr);
    link_->shutDown();
}

bool TCallerInput::sendCommand(const std::string& text) {
    if (transport_->sendSkypeCommand(text)) {
        return true;
    }
    log("FAILED: Sending command to skype - (" + text + ")");
    return false;
}

void TCallerInput::sendChatMessageToCaller(const std::string& text) {
    link_->sendChatMessageToCaller(text);
}

void TCallerInput::later(std::function<void()> work) {
    // A queued call on context_ runs the work on a later turn of the event loop, never inside the
    // caller's stack; a thrown exception is logged there.
    QMetaObject::invokeMethod(
        &context_,
        [this, work = std::move(work)] {
            try {
                work();
            } catch (const std::exception& error) {
                logFailure(error);
            }
        },
        Qt::QueuedConnection);
}

void TCallerInput::log(const std::string& text) {
    trace("skype", text);
    tellObserver([&](TCallerInputObserver& observer) { observer.callerLogLine(text); });
}

void TCallerInput::logFailure(const std::exception& error) {
    log(std::string("ERROR: ") + error.what());
    writeErrorLog(std::string("SKYPE MODULE: ") + error.what());
}

// ---- The client ----

void TCallerInput::skypeAttachStatus(TSkypeAttachStatus status) {
    switch (status) {
    case TSkypeAttachStatus::asAttached:
        log("!!! Connected; to terminate issue #disconnect");
        linkActivity("Connected to Skype: waiting for calls.");
        // Authorization is handled on a later turn rather than inside the transport's callback.
        later([this] { link_->onAuthorization(); });
        break;
    case TSkypeAttachStatus::asPendingAuthorization:
        log("!!! Pending authorization");
        linkActivity("Waiting for Skype: allow Quillon in Skype's window.");
        break;
    case TSkypeAttachStatus::asRefused:
        log("!!! Connection refused");
        linkActivity("Skype refused Quillon: allow it in Skype's settings.");
        break;
    case TSkypeAttachStatus::asNotAvailable:
        log("!!! Skype API not available");
        linkActivity("Skype is not running, or nobody is logged in to it.");
        try {
            // The link's reaction to the client leaving runs at once, its failure logged like the
            // queued work.
            link_->clientWentAway();
        } catch (const std::exception& error) {
            logFailure(error);
        }
        break;
    case TSkypeAttachStatus::asAvailable:
        log("!!! Try to connect now (API available); issue #connect");
        // An API that becomes available triggers a fresh discovery attempt.
        log(transport_->initiateSkype() ? "LATENT Skype discovery attempt SUCCEEDED."
                                        : "LATENT Skype discovery attempt FAILED.");
        break;
    }
}

void TCallerInput::skypeLineReceived(const std::string& line) {
    // A line with no command is unsolicited data; a reply below carries the command it answers.
    incomingQueue_.push_back({line, std::nullopt});
    // One processQueue call is queued per entry pushed, and each pops one entry, so every line is
    // handled once and in order; a call that finds the queue empty returns.
    later([this] { processQueue(); });
}

void TCallerInput::skypeReplyReceived(const std::string& command, const std::string& reply) {
    incomingQueue_.push_back({reply, command});
    later([this] { processQueue(); });
}

void TCallerInput::skypeCommandFailed(const std::string& command, const std::string& why) {
    try {
        manager_->commandFailed(command, why);
    } catch (const std::exception& error) {
        logFailure(error);
    }
}

void TCallerInput::processQueue() {
    if (incomingQueue_.empty()) {
        return;
    }
    // The entry leaves the queue before the manager sees it, so lines queued while it is handled
    // go behind it.
    const TIncomingLine incoming = std::move(incomingQueue_.front());
    incomingQueue_.pop_front();
    log("PROCESS: Calling processNewData() with string: " + incoming.line);
    if (incoming.command) {
        manager_->processReply(*incoming.command, incoming.line);
    } else {
        manager_->processNewData(incoming.line);
    }
}

// ---- The call's audio ----

void TCallerInput::audioArrived(const uint8_t* data, size_t size) {
    // receive reports whether the block was recorded or dropped, and the observer counts it either
    // way.
    const bool recorded = callAudio_.receive(data, size);
    tellObserver([&](TCallerInputObserver& observer) { observer.callAudioCounted(recorded); });
}

int TCallerInput::acceptCallAudio() {
    // The stream is the client's: another program connecting first is refused.
    audioServer_->setAccepting(true, transport_->clientProcess());
    return audioServer_->port();
}

void TCallerInput::refuseCallAudio() {
    audioServer_->setAccepting(false);
}

// ---- The link's host ----

void TCallerInput::startNextEventTimer(int milliseconds) {
    // A running single-shot timer is restarted, so only the latest requested event fires.
    nextEvent_->start(milliseconds);
}

void TCallerInput::stopNextEventTimer() {
    nextEvent_->stop();
}

void TCallerInput::setLedBlinking(bool blinking) {
    tellObserver([&](TCallerInputObserver& observer) { observer.callInProgressChanged(blinking); });
}

void TCallerInput::showVolumeThresholds(int userVoice, int backgroundNoise) {
    tellObserver([&](TCallerInputObserver& observer) {
        observer.callerThresholdsMeasured(userVoice, backgroundNoise);
    });
}

void TCallerInput::linkActivity(const std::string& text) {
    trace("skype", text);
    tellObserver([&](TCallerInputObserver& observer) { observer.callerActivity(text); });
}

void TCallerInput::voiceControlStopListening() {
    voice_.stopListening();
}

void TCallerInput::voiceControlStartRecognition() {
    voice_.startRecognition();
}

void TCallerInput::voiceControlRestoreThresholds() {
    voice_.restoreThresholds();
}

} // namespace quillon
