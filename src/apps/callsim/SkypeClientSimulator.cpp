/*
 * Simulates the client end of a text-command D-Bus API for a call. It owns the service name,
 * answers commands from one controller and pushes notifications back to it. A call rings until the
 * controller answers it, then keeps a recording that files played into the call are written into
 * at the call's current sample position. A TCallerVoice streams the caller's audio to the port the
 * controller names. Timers drive ringing, duration notices, scripted utterances and the caller's
 * hang-up, and endCall tears the call down and writes the recording.
 */
#include "SkypeClientSimulator.h"

#include "CallerVoice.h"
#include "QuillonError.h"
#include "WaveStuff.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QRegularExpression>

#include <cstdio>

namespace quillon {

namespace {

constexpr const char* kService = "com.Skype.API";

// A wave file as the call carries it: 16000 samples per second; 8000 is brought up to it.
TDynamicSmallIntArray loadCallSamples(const QString& fileName) {
    TWaveFile wave;
    std::string error;
    if (!wave.LoadWaveFile(fileName.toStdString(), error)) {
        throw EQuillonError("(TSkypeClientSimulator.loadCallSamples) " + fileName.toStdString() + ": " +
                            error);
    }
    const TDynamicSmallIntArray& samples = wave.samplesAsSmallInts();
    // Samples at kRate are returned unchanged; any rate other than half of it is refused.
    if (wave.samplesPerSecond() == TCallerVoice::kRate) {
        return samples;
    }
    if (wave.samplesPerSecond() * 2 != TCallerVoice::kRate) {
        throw EQuillonError("(TSkypeClientSimulator.loadCallSamples) " + fileName.toStdString() +
                            ": not 8000 or 16000 samples per second.");
    }
    // Each sample is followed by its average with the next one, and the last is repeated. Example:
    // 0 and 100 become 0, 50, 100, 100.
    TDynamicSmallIntArray doubled;
    doubled.reserve(samples.size() * 2);
    for (size_t i = 0; i < samples.size(); ++i) {
        const int next = i + 1 < samples.size() ? samples[i + 1] : samples[i];
        doubled.push_back(samples[i]);
        doubled.push_back(static_cast<int16_t>((samples[i] + next) / 2));
    }
    return doubled;
}

QString printable(QString text) {
    // Shows CR and LF as escapes, so a command prints on one line.
    return text.replace("\r", "\\r").replace("\n", "\\n");
}

} // namespace

TSkypeClientSimulator::TSkypeClientSimulator(TSettings settings, QObject* parent)
    : QObject(parent), settings_(std::move(settings)), bus_(QDBusConnection::sessionBus()) {
    ringTimer_.setSingleShot(true);
    // If the controller has not answered when ringForMs runs out, the call ends as MISSED.
    connect(&ringTimer_, &QTimer::timeout, this, [this] {
        if (callStatus_ == csRinging) {
            endCall("MISSED");
        }
    });
    durationTimer_.setInterval(1000);
    // Each tick bumps duration_ and reports it, so the notices run 1, 2, 3 seconds from the
    // answer.
    connect(&durationTimer_, &QTimer::timeout, this,
            [this] { notify(QString("CALL %1 DURATION %2").arg(callID_).arg(++duration_)); });
}

TSkypeClientSimulator::~TSkypeClientSimulator() {
    if (bus_.isConnected()) {
        bus_.unregisterService(kService);
    }
}

bool TSkypeClientSimulator::start() {
    if (!bus_.isConnected()) {
        print("error: no D-Bus session bus");
        return false;
    }
    // Both are needed: registerObject exports this object's slots at the path, and registerService
    // claims the name that callers address.
    if (!bus_.registerObject("/com/Skype", this, QDBusConnection::ExportAllSlots) ||
        !bus_.registerService(kService)) {
        print("error: cannot own " + QString(kService) + ": " + bus_.lastError().message());
        return false;
    }
    print("client: owns " + QString(kService) + " on " + bus_.baseService());
    return true;
}

void TSkypeClientSimulator::print(const QString& line) const {
    std::printf("%s\n", line.toUtf8().constData());
    // Flushes each line so that output shows at once when stdout is piped.
    std::fflush(stdout);
}

QString TSkypeClientSimulator::Invoke(const QString& command) {
    if (settings_.verbose) {
        print("<< " + printable(command));
    }
    // "#id command" is answered "#id reply".
    QString id;
    QString text = command;
    // The id is kept with its trailing space and put back in front of the reply, so a command
    // without an id gets a bare reply.
    static const QRegularExpression withID("^(#\\S+) (.*)$", QRegularExpression::DotMatchesEverythingOption);
    if (const auto match = withID.match(command); match.hasMatch()) {
        id = match.captured(1) + " ";
        text = match.captured(2);
    }
    QString reply;
    if (text.startsWith("NAME ")) {
        // The sender of NAME becomes the controller whatever the attach outcome, and only it is
        // answered from then on.
        controller_ = message().service();
        print("attach: " + text.mid(5) + " asks to attach");
        switch (settings_.attach) {
        case atGranted:
            reply = "OK";
            break;
        case atRefused:
            reply = "ERROR 68";
            break;
        case atOffline:
            reply = "CONNSTATUS OFFLINE";
            break;
        case atPending:
            // The user never decides: the call does not return.
            setDelayedReply(true);
            print("attach: pending");
            return {};
        }
        print("attach: " + reply);
    } else if (message().service() != controller_ || (!attached_ && !text.startsWith("PROTOCOL "))) {
        reply = "ERROR 68";
    } else {
        try {
            reply = handle(text);
        } catch (const std::exception& error) {
            print(QString("error: ") + error.what());
            reply = "ERROR 9901 Internal error";
        }
    }
    if (settings_.verbose) {
        print(">> " + printable(id + reply));
    }
    return id + reply;
}

QString TSkypeClientSimulator::handle(const QString& text) {
    static const QRegularExpression getCall("^GET CALL (\\S+) (\\S+)$");
    static const QRegularExpression setCall("^SET CALL (\\S+) STATUS (\\S+)$");
    static const QRegularExpression alter("^ALTER CALL (\\S+) (.+)$",
                                          QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression chatMessage("^CHATMESSAGE (\\S+) (.*)$",
                                                QRegularExpression::DotMatchesEverythingOption);
    if (text.startsWith("PROTOCOL ")) {
        const bool first = !attached_;
        attached_ = true;
        print("attach: attached");
        // Only the first PROTOCOL schedules the incoming call; a negative callAfterMs leaves it to
        // the "call" console command.
        if (first && settings_.callAfterMs >= 0) {
            QTimer::singleShot(settings_.callAfterMs, this, [this] { placeCall(settings_.caller); });
        }
        // The reply names protocol 5 whatever version was asked for.
        return "PROTOCOL 5";
    }
    if (text == "PING") {
        return "PONG";
    }
    if (const auto match = getCall.match(text); match.hasMatch()) {
        bool number = false;
        const int callID = match.captured(1).toInt(&number);
        if (!number) {
            return "ERROR 11 Invalid call id";
        }
        if (callID != callID_) {
            return "ERROR 12 Unknown call";
        }
        const QString property = match.captured(2);
        if (property == "PARTNER_HANDLE") {
            return QString("CALL %1 PARTNER_HANDLE %2").arg(callID).arg(callCaller_);
        }
        if (property == "TYPE") {
            return QString("CALL %1 TYPE INCOMING_P2P").arg(callID);
        }
        if (property == "STATUS") {
            return QString("CALL %1 STATUS %2")
                .arg(callID)
                .arg(callStatus_ == csRinging ? "RINGING" : "INPROGRESS");
        }
        return "ERROR 7 GET: invalid WHAT";
    }
    if (const auto match = setCall.match(text); match.hasMatch()) {
        // A non-numeric id reads as 0 here and is then rejected as unknown.
        if (match.captured(1).toInt() != callID_ || callStatus_ == csNone) {
            return "ERROR 12 Unknown call";
        }
        const QString status = match.captured(2);
        if (status == "INPROGRESS" && callStatus_ == csRinging) {
            answer();
            return QString("CALL %1 STATUS INPROGRESS").arg(callID_);
        }
        if (status == "FINISHED") {
            const int callID = callID_;
            print(QString("call %1: the program hangs up").arg(callID));
            // The reply tells of the end; no notification repeats it.
            endCall({});
            return QString("CALL %1 STATUS FINISHED").arg(callID);
        }
        return "ERROR 18 SET: invalid WHAT";
    }
    if (const auto match = alter.match(text); match.hasMatch()) {
        bool number = false;
        const int callID = match.captured(1).toInt(&number);
        if (!number) {
            return "ERROR 11 Invalid call id";
        }
        if (callID != callID_ || callStatus_ == csNone) {
            return "ERROR 12 Unknown call";
        }
        return alterCall(callID, match.captured(2));
    }
    if (text.startsWith("CHAT CREATE ")) {
        const QString partner = text.mid(12).trimmed();
        // The chat name is the partner plus a fixed suffix, so creating a chat twice for one
        // partner reuses the same entry.
        const QString name = "#me/$" + partner + ";2e4e763a2fc121ed";
        chats_[name] = partner;
        return "CHAT " + name + " STATUS DIALOG";
    }
    if (text.startsWith("OPEN CHAT ")) {
        return text;
    }
    if (const auto match = chatMessage.match(text); match.hasMatch()) {
        const auto chat = chats_.find(match.captured(1));
        if (chat == chats_.end()) {
            return "ERROR 105 Invalid chat name";
        }
        print("chat to " + chat->second + ": \"" + printable(match.captured(2)) + "\"");
        const int message = nextChatMessage_++;
        // SENDING is the reply; SENT follows 50 ms later as a notification carrying the same
        // message number.
        QTimer::singleShot(50, this,
                           [this, message] { notify(QString("CHATMESSAGE %1 STATUS SENT").arg(message)); });
        return QString("CHATMESSAGE %1 STATUS SENDING").arg(message);
    }
    if (text.startsWith("CREATE APPLICATION ")) {
        const QString name = text.mid(19).trimmed();
        // Names are compared after trimming; DELETE removes all copies and succeeds even when the
        // name is absent.
        if (applications_.contains(name)) {
            return "ERROR 541 Application already exists";
        }
        applications_ << name;
        return text;
    }
    if (text.startsWith("DELETE APPLICATION ")) {
        applications_.removeAll(text.mid(19).trimmed());
        return text;
    }
    return "ERROR 2 Unknown command";
}

QString TSkypeClientSimulator::alterCall(int callID, const QString& action) {
    static const QRegularExpression output("^SET_OUTPUT PORT=\"(\\d+)\"$");
    static const QRegularExpression inputFile("^SET_INPUT FILE=\"(.*)\"$",
                                              QRegularExpression::CaseInsensitiveOption);
    const QString echo = QString("ALTER CALL %1 %2").arg(callID).arg(action);
    if (action == "ANSWER") {
        if (callStatus_ != csRinging) {
            return "ERROR 559 Cannot answer";
        }
        answer();
        // A zero-delay timer runs from the event loop once this slot has returned, so the echo
        // reply goes out before the STATUS notification.
        QTimer::singleShot(0, this,
                           [this, callID] { notify(QString("CALL %1 STATUS INPROGRESS").arg(callID)); });
        return echo;
    }
    if (action == "HANGUP" || action == "END HANGUP") {
        // Deferred in the same way, so the echo reply comes before FINISHED. HANGUP is accepted in
        // any call state, and endCall ignores it if no call is on.
        QTimer::singleShot(0, this, [this] { endCall("FINISHED"); });
        return echo;
    }
    // Everything below needs an answered call.
    if (callStatus_ != csInProgress) {
        return "ERROR 555 Call not in progress";
    }
    if (const auto match = output.match(action); match.hasMatch()) {
        print(QString("call %1: the caller's voice goes to port %2").arg(callID).arg(match.captured(1)));
        // A repeated SET_OUTPUT reconnects the caller's voice to the new port.
        voice_->connectTo(match.captured(1).toInt());
        return echo;
    }
    if (const auto match = inputFile.match(action); match.hasMatch()) {
        // A failing load throws before the earlier prompt is cut, and Invoke turns it into ERROR
        // 9901.
        playIntoCall(match.captured(1));
        return echo;
    }
    if (action == "SET_INPUT SOUNDCARD=\"default\"") {
        stopPlaying();
        return echo;
    }
    if (action == "START_VIDEO_SEND") {
        QTimer::singleShot(0, this, [this, callID] {
            notify(QString("CALL %1 VIDEO_SEND_STATUS STARTING").arg(callID));
            notify(QString("CALL %1 VIDEO_SEND_STATUS RUNNING").arg(callID));
        });
        // Only the first START_VIDEO_SEND of a call starts the scripted utterances; placeCall
        // resets the flag.
        if (!sayStarted_) {
            sayStarted_ = true;
            QTimer::singleShot(settings_.sayAfterMs, this, &TSkypeClientSimulator::sayNext);
        }
        return echo;
    }
    if (action == "STOP_VIDEO_SEND") {
        QTimer::singleShot(
            0, this, [this, callID] { notify(QString("CALL %1 VIDEO_SEND_STATUS STOPPING").arg(callID)); });
        return echo;
    }
    return "ERROR 556 Invalid ALTER CALL command";
}

void TSkypeClientSimulator::placeCall(const QString& caller) {
    if (callStatus_ != csNone) {
        print("error: a call is on already");
        return;
    }
    // Ids rise across calls; each new call clears the recording and restarts the utterance script.
    callID_ = nextCallID_++;
    callCaller_ = caller;
    callStatus_ = csRinging;
    recording_.clear();
    promptEnd_ = 0;
    sayIndex_ = 0;
    sayStarted_ = false;
    print(QString("call %1 from %2: ringing").arg(callID_).arg(caller));
    notify(QString("CALL %1 CONF_ID 0").arg(callID_));
    notify(QString("CALL %1 STATUS RINGING").arg(callID_));
    // Restarting the single-shot timer bounds how long this call may ring.
    ringTimer_.start(settings_.ringForMs);
}

void TSkypeClientSimulator::answer() {
    ringTimer_.stop();
    callStatus_ = csInProgress;
    answeredAt_ = std::chrono::steady_clock::now();
    duration_ = 0;
    durationTimer_.start();
    // The previous call's voice object is deleted together with its connections, so stale signals
    // cannot reach these handlers.
    delete voice_;
    voice_ = new TCallerVoice(settings_.noiseLevel, this);
    connect(voice_, &TCallerVoice::utteranceStarted, this, [this](const QString& name, qint64 at) {
        print(QString("caller: speaking %1 from %2").arg(name).arg(at));
    });
    connect(voice_, &TCallerVoice::utteranceEnded, this, [this](const QString& name) {
        print("caller: spoke " + name);
        // Chains the next scripted file once the queue runs dry. sayIndex_ > 0 means the script
        // has begun, and sayNext resets it to 0 after the last file to end the chain.
        if (sayStarted_ && sayIndex_ > 0 && !voice_->speaking()) {
            QTimer::singleShot(settings_.sayGapMs, this, &TSkypeClientSimulator::sayNext);
        }
    });
    connect(voice_, &TCallerVoice::failed, this, [this](const QString& reason) {
        if (callStatus_ == csInProgress) {
            print("caller: audio stream: " + reason);
        }
    });
    print(QString("call %1: answered").arg(callID_));
}

void TSkypeClientSimulator::endCall(const QString& status) {
    if (callStatus_ == csNone) {
        return;
    }
    const int callID = callID_;
    ringTimer_.stop();
    durationTimer_.stop();
    if (voice_ != nullptr) {
        voice_->hangUp();
    }
    callStatus_ = csNone;
    if (!status.isEmpty()) {
        notify(QString("CALL %1 STATUS %2").arg(callID).arg(status));
    }
    // The empty status used by a controller's FINISHED prints as "finished".
    print(QString("call %1: %2").arg(callID).arg(status.isEmpty() ? QString("finished") : status.toLower()));
    finish();
    if (settings_.exitAfterCall) {
        // Quits through the event loop 100 ms later instead of returning to it straight away.
        QTimer::singleShot(100, qApp, &QCoreApplication::quit);
    }
}

void TSkypeClientSimulator::notify(const QString& line) {
    // Nothing is sent before PROTOCOL or without a controller; notices are simply dropped.
    if (!attached_ || controller_.isEmpty()) {
        return;
    }
    if (settings_.verbose) {
        print("-> " + printable(line));
    }
    QDBusMessage call =
        QDBusMessage::createMethodCall(controller_, "/com/Skype/Client", "com.Skype.API.Client", "Notify");
    call << line;
    // Sent without waiting for a reply, and the bus is told not to start a service for the
    // controller's name.
    call.setAutoStartService(false);
    bus_.send(call);
}

int64_t TSkypeClientSimulator::callPosition() const {
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - answeredAt_)
            .count();
    // Samples elapsed since the answer: 1.5 s gives 24000.
    return elapsed * TCallerVoice::kRate / 1'000'000;
}

void TSkypeClientSimulator::playIntoCall(const QString& fileName) {
    print("playing " + fileName);
    const TDynamicSmallIntArray samples = loadCallSamples(fileName);
    stopPlaying();
    const int64_t at = callPosition();
    // Grows the recording with silence as far as the new prompt reaches; a prompt shorter than
    // what is recorded overwrites in place.
    if (static_cast<int64_t>(recording_.size()) < at + static_cast<int64_t>(samples.size())) {
        recording_.resize(static_cast<size_t>(at) + samples.size(), 0);
    }
    std::copy(samples.begin(), samples.end(), recording_.begin() + at);
    promptEnd_ = at + static_cast<int64_t>(samples.size());
    // Only a file whose base name matches talkAfterPrompt triggers the caller's reply, and only
    // when a voice file is set.
    if (!settings_.voiceFile.isEmpty() && QFileInfo(fileName).fileName() == settings_.talkAfterPrompt) {
        // The caller speaks once the prompt's length has passed; 24000 samples gives 1500 ms.
        const int delayMs = static_cast<int>(samples.size() * 1000 / TCallerVoice::kRate);
        QTimer::singleShot(delayMs, this, [this] {
            if (callStatus_ == csInProgress) {
                say(settings_.voiceFile);
            }
        });
    }
}

void TSkypeClientSimulator::stopPlaying() {
    // A new input cuts off what was playing: what the caller would not have heard is not kept.
    const int64_t at = callPosition();
    // Example: a prompt spanning 16000 to 48000 and cut at 32000 has 32000 to 48000 zeroed, and
    // promptEnd_ becomes 32000.
    if (promptEnd_ > at && at < static_cast<int64_t>(recording_.size())) {
        std::fill(recording_.begin() + at,
                  recording_.begin() + std::min<int64_t>(promptEnd_, recording_.size()), 0);
    }
    promptEnd_ = std::min(promptEnd_, at);
}

void TSkypeClientSimulator::sayNext() {
    if (callStatus_ != csInProgress) {
        return;
    }
    if (sayIndex_ < settings_.sayFiles.size()) {
        say(settings_.sayFiles[sayIndex_++]);
    } else if (sayIndex_ > 0 && settings_.hangUpAfterMs >= 0) {
        sayIndex_ = 0;
        QTimer::singleShot(settings_.hangUpAfterMs, this, [this] {
            if (callStatus_ == csInProgress) {
                print(QString("call %1: the caller hangs up").arg(callID_));
                endCall("FINISHED");
            }
        });
    }
}

void TSkypeClientSimulator::say(const QString& fileName) {
    // A missing voice or an unanswered call only prints an error, and load errors are printed, not
    // thrown.
    if (voice_ == nullptr || callStatus_ != csInProgress) {
        print("error: no call to speak into");
        return;
    }
    try {
        voice_->say(fileName.toStdString(), loadCallSamples(fileName));
    } catch (const std::exception& error) {
        print(QString("error: ") + error.what());
    }
}

void TSkypeClientSimulator::command(const QString& line) {
    const QString text = line.trimmed();
    if (text.isEmpty()) {
        return;
    }
    if (text == "call" || text.startsWith("call ")) {
        // The text is trimmed, so "call" followed by spaces becomes "call" and uses the default
        // caller; anything longer names the caller.
        placeCall(text.size() > 5 ? text.mid(5).trimmed() : settings_.caller);
    } else if (text.startsWith("say ")) {
        say(text.mid(4).trimmed());
    } else if (text == "hangup") {
        // Prints even when no call is on; endCall then does nothing.
        print(QString("call %1: the caller hangs up").arg(callID_));
        endCall("FINISHED");
    } else if (text == "quit") {
        QCoreApplication::quit();
    } else {
        print("error: unknown command: " + text);
    }
}

void TSkypeClientSimulator::finish() {
    // Without a record file nothing is written; a write error is only printed.
    if (settings_.recordFile.isEmpty()) {
        return;
    }
    try {
        writeWaveFile(settings_.recordFile.toStdString(), recording_, TCallerVoice::kRate);
        print("recorded " + settings_.recordFile);
    } catch (const std::exception& error) {
        print(QString("error: ") + error.what());
    }
}

} // namespace quillon
