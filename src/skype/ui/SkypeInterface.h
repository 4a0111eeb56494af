#pragma once

#include "RemoteCaller.h"
#include "SkypeCallAudio.h"
#include "SkypeLinkHost.h"
#include "SkypeServices.h"

#include <QMainWindow>

#include <deque>
#include <memory>
#include <optional>
#include <string>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTextEdit;
class QTimer;

namespace quillon {

class TInstructionsBox;
class TLedIndicator;
class TQuillonSession;
class TSkypeCommManager;
class TSkypeLink;
class TVoiceControlHost;
class TfrmVoiceControl;

// The Skype link window: waits for calls through the Skype client, answers the approved caller, and
// lets the caller drive the robot by voice (the rules are TSkypeLink's). It hosts the client's
// transport, the server the call's audio arrives at and the state machine's timer, and shows the log,
// the diagnostics and the commands a caller may say. Lives for the whole run; closing only hides it.
class TfrmSkypeInterface : public QMainWindow,
                           public TSkypeLinkHost,
                           public TSkypeTransportClient,
                           public TRemoteCaller {
    Q_OBJECT

public:
    static constexpr const char* kApprovedUserKey = "APPROVED_REMOTE_USER";
    // The port a call's audio arrives at; 0 (the default) lets the system choose a free one.
    static constexpr const char* kAudioPortKey = "AUDIO_PORT";
    static constexpr int kStatisticsEvery = 10;

    // services: the client's transport and the audio server, as the program's assembly makes them.
    TfrmSkypeInterface(TQuillonSession& session, TSkypeCommManager& manager, TfrmVoiceControl& voiceControl,
                       TVoiceControlHost& host, const TSkypeServices& services, QWidget* parent = nullptr);
    ~TfrmSkypeInterface() override;

    // Once, before the windows it uses go: the audio server closes, the settings are kept, and the link
    // leaves the manager and voice control.
    void shutDown();

    bool startedUp() const { return startedUp_; }
    TSkypeLink& link() { return *link_; }
    TSkypeTransport& transport();
    int audioPort() const;
    QPlainTextEdit* log() const { return memoLog_; }
    QTextEdit* activeCommandList() const { return memoActiveCommandList_; }
    QLineEdit* approvedUserBox() const { return txtApprovedUser_; }
    QCheckBox* answerCallsBox() const { return chkAnswerCalls_; }
    TLedIndicator* led() const { return imgLED_; }
    QTabWidget* pages() const { return pagMain_; }

    // TRemoteCaller
    bool tellsCaller() const override { return isVisible(); }
    void sendChatMessageToCaller(const std::string& text) override;
    TCallAudioSource& callAudio() override { return callAudio_; }
    TSkypeCallAudio& skypeCallAudio() { return callAudio_; }

    // TSkypeLinkHost
    bool answerCalls() const override;
    std::string approvedUser() const override;
    void showSkypeMessage(const std::string& text) override;
    void startNextEventTimer(int milliseconds) override;
    void stopNextEventTimer() override;
    void setLedBlinking(bool blinking) override;
    void showVolumeThresholds(int userVoice, int backgroundNoise) override;
    int acceptCallAudio() override;
    void refuseCallAudio() override;
    void voiceControlStopListening() override;
    void voiceControlStartRecognition() override;
    void voiceControlRestoreThresholds() override;

    // TSkypeTransportClient
    void skypeAttachStatus(TSkypeAttachStatus status) override;
    void skypeLineReceived(const std::string& line) override;
    void skypeReplyReceived(const std::string& command, const std::string& reply) override;
    void skypeCommandFailed(const std::string& command, const std::string& why) override;

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildWindow();
    void buildDiagnostics(QWidget* page);
    void activated();
    void startUp();
    // What every activation does: the engine's phrases as a caller may say them, and their list.
    void refreshCommandList();
    void processSkypeQueue();
    void audioArrived(const uint8_t* data, size_t size);
    void sendManualCommand();
    void blinkLed();
    void printCommandList();
    // A failure of the link is logged, never shown in a box: nobody may be at the computer.
    void logFailure(const std::exception& error);

    TQuillonSession& session_;
    TSkypeCommManager& manager_;
    TfrmVoiceControl& voiceControl_;
    TVoiceControlHost& host_;
    TSkypeCallAudio callAudio_;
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

    TInstructionsBox* memoInstructions_ = nullptr;
    QCheckBox* chkAnswerCalls_ = nullptr;
    QLineEdit* txtApprovedUser_ = nullptr;
    QLabel* lblCallInProgress_ = nullptr;
    TLedIndicator* imgLED_ = nullptr;
    QTabWidget* pagMain_ = nullptr;
    QPlainTextEdit* memoLog_ = nullptr;
    QLineEdit* txtCommand_ = nullptr;
    QLineEdit* txtUserVoiceThreshold_ = nullptr;
    QLineEdit* txtBackgroundNoiseThreshold_ = nullptr;
    QLabel* lblBuffersIgnored_ = nullptr;
    QLabel* lblBuffersRecorded_ = nullptr;
    QCheckBox* chkFilterMessages_ = nullptr;
    QTextEdit* memoActiveCommandList_ = nullptr;
    QTimer* timNextEvent_ = nullptr;
    QTimer* timLED_ = nullptr;

    bool ledPhase_ = false;
    bool startUpPosted_ = false;
    bool startedUp_ = false;
    bool isShutDown_ = false;
};

} // namespace quillon
