#pragma once

#include "RemoteCaller.h"
#include "SkypeCallAudio.h"
#include "SkypeLinkHost.h"
#include "SkypeServices.h"

#include <QObject>

#include <deque>
#include <memory>
#include <optional>
#include <string>

class QTimer;

namespace quillon {

class TQuillonSession;
class TSkypeCommManager;
class TSkypeLink;
class TVoiceInput;

// What the caller input tells whoever shows it. Main thread.
class TCallerInputObserver {
public:
    virtual ~TCallerInputObserver() = default;
    // A line for the link's log (the client's traffic, the calls, errors).
    virtual void callerLogLine(const std::string& text) = 0;
    // What happens, in the user's words: the client attached or not, calls answered or refused.
    virtual void callerActivity(const std::string& text) = 0;
    virtual void callInProgressChanged(bool inProgress) = 0;
    // The caller's measured thresholds.
    virtual void callerThresholdsMeasured(int userVoice, int backgroundNoise) = 0;
    // A block of the call's audio was recorded (true) or dropped (false).
    virtual void callAudioCounted(bool recorded) = 0;
};

// A remote caller as a live input of the session: the Skype link (its client's transport, the server
// the call's audio arrives at, the link's rules and state machine) feeding the voice input the
// caller's voice and telling the caller what was heard. The link's window observes it and sets who
// may call. Main thread.
class TCallerInput : public TRemoteCaller, private TSkypeLinkHost, private TSkypeTransportClient {
public:
    // The port a call's audio arrives at; 0 (the default) lets the system choose a free one.
    static constexpr const char* kAudioPortKey = "AUDIO_PORT";

    // services: the client's transport and the audio server, as the program's assembly makes them.
    TCallerInput(TQuillonSession& session, TVoiceInput& voice, const TSkypeServices& services);
    ~TCallerInput() override;
    TCallerInput(const TCallerInput&) = delete;
    TCallerInput& operator=(const TCallerInput&) = delete;

    void setObserver(TCallerInputObserver* observer) { observer_ = observer; }

    // Waits for calls: the link subscribed, the client looked for, the prompts loaded, the voice input
    // told of the caller.
    void startUp();
    // Once: the audio server closes and the link leaves the manager and the voice input.
    void shutDown();

    // Who may call, as the user set it.
    void setAnswerCalls(bool answer) { answerCalls_ = answer; }
    void setApprovedUser(const std::string& user) { approvedUser_ = user; }
    // The caller is told what was heard while the link's window shows.
    void setTellsCaller(bool tells) { tellsCaller_ = tells; }
    // A command typed by the user for the client; false when it could not go out.
    bool sendCommand(const std::string& text);

    TSkypeLink& link() { return *link_; }
    TSkypeTransport& transport() { return *transport_; }
    TSkypeCallAudio& skypeCallAudio() { return callAudio_; }
    // The port the call's audio arrives at; 0 when the server could not listen.
    int audioPort() const;

    // TRemoteCaller
    bool tellsCaller() const override { return tellsCaller_; }
    void sendChatMessageToCaller(const std::string& text) override;
    TCallAudioSource& callAudio() override { return callAudio_; }

private:
    void processQueue();
    void audioArrived(const uint8_t* data, size_t size);
    void log(const std::string& text);
    // A failure of the link is logged, never shown in a box: nobody may be at the computer.
    void logFailure(const std::exception& error);
    // Runs the link's work later on this thread, its failure logged.
    void later(std::function<void()> work);
    template <class Call> void tellObserver(Call call);

    // TSkypeLinkHost
    bool answerCalls() const override { return answerCalls_; }
    std::string approvedUser() const override { return approvedUser_; }
    void showSkypeMessage(const std::string& text) override { log(text); }
    void startNextEventTimer(int milliseconds) override;
    void stopNextEventTimer() override;
    void setLedBlinking(bool blinking) override;
    void showVolumeThresholds(int userVoice, int backgroundNoise) override;
    int acceptCallAudio() override;
    void refuseCallAudio() override;
    void voiceControlStopListening() override;
    void voiceControlStartRecognition() override;
    void voiceControlRestoreThresholds() override;
    void linkActivity(const std::string& text) override;

    // TSkypeTransportClient
    void skypeAttachStatus(TSkypeAttachStatus status) override;
    void skypeLineReceived(const std::string& line) override;
    void skypeReplyReceived(const std::string& command, const std::string& reply) override;
    void skypeCommandFailed(const std::string& command, const std::string& why) override;

    TQuillonSession& session_;
    TVoiceInput& voice_;
    TCallerInputObserver* observer_ = nullptr;
    // The queued calls' and the timer's context.
    QObject context_;
    QTimer* nextEvent_ = nullptr;
    TSkypeCallAudio callAudio_;
    std::unique_ptr<TSkypeCommManager> manager_;
    // What the client said, in order: a line, with the command it answers when it is a reply.
    struct TIncomingLine {
        std::string line;
        std::optional<std::string> command;
    };
    std::deque<TIncomingLine> incomingQueue_;
    std::unique_ptr<TSkypeTransport> transport_;
    std::unique_ptr<TCallAudioServer> audioServer_;
    std::unique_ptr<TSkypeLink> link_;
    std::string audioServerError_;
    bool answerCalls_ = true;
    std::string approvedUser_;
    bool tellsCaller_ = false;
    bool isShutDown_ = false;
};

} // namespace quillon
