#pragma once

#include "CallerInput.h"
#include "VoiceInput.h"

#include <QMainWindow>

#include <string>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTextEdit;
class QTimer;

namespace quillon {

class TInstructionsBox;
class TLedIndicator;
class TQuillonSession;
class TSkypeLink;
class TVoiceControlHost;
class TfrmVoiceControl;

// The Skype link window: shows the session's caller input (the link that waits for calls through the
// Skype client, answers the approved caller and lets the caller drive the robot by voice): who may
// call, the log, the diagnostics and the commands a caller may say. Lives for the whole run; closing
// only hides it.
class TfrmSkypeInterface : public QMainWindow, private TCallerInputObserver, private TVoiceInputObserver {
    Q_OBJECT

public:
    static constexpr const char* kApprovedUserKey = "APPROVED_REMOTE_USER";
    static constexpr int kStatisticsEvery = 10;
    static constexpr int kActivityLines = 500;

    TfrmSkypeInterface(TQuillonSession& session, TCallerInput& input, TfrmVoiceControl& voiceControl,
                       TVoiceControlHost& host, QWidget* parent = nullptr);
    ~TfrmSkypeInterface() override;

    // Once, before the windows it uses go: the settings are kept and the caller input shut down.
    void shutDown();

    bool startedUp() const { return startedUp_; }
    TSkypeLink& link() { return input_.link(); }
    TSkypeTransport& transport() { return input_.transport(); }
    int audioPort() const { return input_.audioPort(); }
    QPlainTextEdit* log() const { return memoLog_; }
    QListWidget* activity() const { return lstActivity_; }
    QTextEdit* activeCommandList() const { return memoActiveCommandList_; }
    QLineEdit* approvedUserBox() const { return txtApprovedUser_; }
    QCheckBox* answerCallsBox() const { return chkAnswerCalls_; }
    TLedIndicator* led() const { return imgLED_; }
    QTabWidget* pages() const { return pagMain_; }

    TSkypeCallAudio& skypeCallAudio() { return input_.skypeCallAudio(); }

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildWindow();
    void buildDiagnostics(QWidget* page);
    void activated();
    void startUp();
    // What every activation does: the engine's phrases as a caller may say them, and their list.
    void refreshCommandList();
    void sendManualCommand();
    void blinkLed();
    void printCommandList();

    // TCallerInputObserver
    void callerLogLine(const std::string& text) override;
    void callerActivity(const std::string& text) override;
    void callInProgressChanged(bool inProgress) override;
    void callerThresholdsMeasured(int userVoice, int backgroundNoise) override;
    void callAudioCounted(bool recorded) override;
    // TVoiceInputObserver: what the caller said, during a call.
    void phraseActedOn(const std::string& text, const std::string& statistics,
                       const TVoiceAction& action) override;
    void phraseFailed(const std::string& text, const std::string& statistics,
                      std::exception_ptr error) override;

    TQuillonSession& session_;
    TCallerInput& input_;
    TfrmVoiceControl& voiceControl_;
    TVoiceControlHost& host_;

    TInstructionsBox* memoInstructions_ = nullptr;
    QCheckBox* chkAnswerCalls_ = nullptr;
    QLineEdit* txtApprovedUser_ = nullptr;
    QLabel* lblCallInProgress_ = nullptr;
    TLedIndicator* imgLED_ = nullptr;
    QTabWidget* pagMain_ = nullptr;
    QPlainTextEdit* memoLog_ = nullptr;
    QListWidget* lstActivity_ = nullptr;
    QLineEdit* txtCommand_ = nullptr;
    QLineEdit* txtUserVoiceThreshold_ = nullptr;
    QLineEdit* txtBackgroundNoiseThreshold_ = nullptr;
    QLabel* lblBuffersIgnored_ = nullptr;
    QLabel* lblBuffersRecorded_ = nullptr;
    QCheckBox* chkFilterMessages_ = nullptr;
    QTextEdit* memoActiveCommandList_ = nullptr;
    QTimer* timLED_ = nullptr;

    bool ledPhase_ = false;
    bool startUpPosted_ = false;
    bool startedUp_ = false;
    bool isShutDown_ = false;
};

} // namespace quillon
