/*
 * Declares the voice control window, which is a QMainWindow, a TCommandTabHost that the workshop
 * fills with command tabs, and a private TVoiceInputObserver that receives each recognised phrase,
 * each failure and each threshold change from the session's voice input. The window holds
 * references to the session, the voice input and the main-window host, and a pointer to the
 * listener, without owning any of them. Several inline accessors read straight through to those
 * objects rather than keeping copies: recognitionRunning asks the listener, and sortedPhrases and
 * thresholds return the voice input's own data.
 */
#pragma once

#include "CommandTabHost.h"
#include "TextHelpers.h"
#include "VoiceInput.h"
#include "VoiceListener.h"
#include "VoiceVocabulary.h"
#include "VolumeThresholds.h"

#include <QMainWindow>

#include <memory>
#include <string>
#include <vector>

// Forward declarations are enough here because the header holds only pointers to these widgets.
class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QTabWidget;
class QTimer;

namespace quillon {

// Project classes the window refers to only by pointer or reference.
class TCalibrationPage;
class TInstructionsBox;
class TLedIndicator;
class TQuillonSession;
class TVoiceControlHost;
class TfrmStatusMessage;
class TfrmTestVoiceCommand;
class TfrmVoiceCommandEditor;

// The voice control window: builds the phrases the speech engine listens for, opens and closes
// recognition runs, acts on each recognised phrase (through the router the headless listener shares),
// keeps the engine's settings and hosts the microphone calibration. One tab of command buttons per
// command group, filled by the workshop.
class TfrmVoiceControl : public QMainWindow, public TCommandTabHost, private TVoiceInputObserver {
    Q_OBJECT

public:
    // Accuracy levels as strings; accuracySetting_ starts at kAccuracyHigh.
    static constexpr const char* kAccuracyHigh = "HIGH";
    static constexpr const char* kAccuracyMedium = "MEDIUM";
    static constexpr const char* kAccuracyLow = "LOW";

    // input: the session's voice input, which the window starts, stops and watches.
    TfrmVoiceControl(TQuillonSession& session, TVoiceInput& input, TVoiceControlHost& host,
                     QWidget* parent = nullptr);
    ~TfrmVoiceControl() override;

    // TCommandTabHost: a tab per command group.
    QWidget* addCommandTab(const std::string& name, const std::string& caption) override;
    void commandButtonClicked(const std::string& commandName) override;

    // Rebuilds the engine's phrases; postProcess (the Skype link's, the tester's) replaces any earlier.
    void updateSpeechEngine(const std::string& callerName, TVoiceVocabulary::TPostProcess postProcess = {});
    void startRecognition();
    void stopListening();
    // reason is a non-const reference, so the method can hand back why a phrase counts as a
    // duplicate alongside the answer.
    bool isDuplicateVoiceCommand(const std::string& phrase, std::string& reason) const;
    void changeEngineAccuracy(const std::string& level);
    // "&Voice Commands": the editor, then the engine's phrases rebuilt.
    void editVoiceCommands();
    // Both editor and tester pointers start as null, so a caller must check them before use.
    TfrmVoiceCommandEditor* voiceCommandEditor() const { return voiceCommandEditor_; }
    TfrmTestVoiceCommand* voiceCommandTester() const { return voiceCommandTester_; }
    void reloadSpeechEngine();
    void updateSphinxConfigFile(const std::string& level) const;
    void restoreThresholds();
    void softenThresholds();
    void showThresholds(int userVoice, int backgroundNoise, int silence);

    void setStartedForSkypeLink(bool on) { startedForSkypeLink_ = on; }
    bool startedForSkypeLink() const { return startedForSkypeLink_; }
    bool startedUp() const { return startedUp_; }
    // Dereferences listener_ without a check, so the constructor must have set the listener first.
    bool recognitionRunning() const { return listener_->recognitionRunning(); }
    // The engine's phrases, sorted (the voice input keeps them for the caller).
    const TDynamicStringArray& sortedPhrases() const { return input_.activePhrases(); }
    const std::string& accuracySetting() const { return accuracySetting_; }
    const std::string& lastRecognizedText() const { return lastRecognizedText_; }
    int badUtteranceCount() const { return badUtteranceCount_; }
    // A mutable reference to the voice input's thresholds, so a caller's edits change what the
    // input uses.
    TVolumeThresholds& thresholds() { return thresholds_; }
    TVoiceListener& listener() { return *listener_; }
    TCalibrationPage* calibrationPage() const { return calibrationPage_; }
    QTabWidget* mainPages() const { return pagMain_; }
    QTabWidget* commandPages() const { return pagVoiceCommands_; }
    QString statusText(int panel) const;

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildWindow();
    void buildMenus();
    void buildDebugPanel(QWidget* parent);
    // The hidden test buttons of the debug panel.
    void buildDebugTests(class QLayout* layout);
    void startUp();
    void shutDown();
    void activated();
    void buildVoiceRecognitionContext();
    void fillMyCommands();
    void showRecognised(const std::string& text, const std::string& statistics);
    // TVoiceInputObserver
    void phraseActedOn(const std::string& text, const std::string& statistics,
                       const TVoiceAction& action) override;
    // The error arrives as an exception_ptr; rethrowing it is the way to inspect it.
    void phraseFailed(const std::string& text, const std::string& statistics,
                      std::exception_ptr error) override;
    void thresholdsChanged(const TVolumeThresholds& thresholds) override;
    void onUtteranceTooLong();
    void onRecognitionStarted();
    void applySilenceIntervals();
    void onListeningStopped();
    void changeVoiceCommandPages(const std::string& tabName);
    void accuracySettingToMenuSetting(const std::string& level);
    void manageSpeedBoostSetting();
    void toggleSpeedBoost();
    void toggleSoftVoice();
    void sendThresholdsToEngine(int third);
    void saveSettings();
    void updateInstructions();
    void mainPageChanged();
    void commandPageChanged();
    void displayStatus(const QString& text, int panel);
    // Runs a long engine operation behind the please-wait window.
    void runWithStatus(const std::string& message, const std::string& caption,
                       std::function<void()> operation, int delaySeconds);

    // All three are reference members. The window never owns them, so each must outlive the
    // window.
    TQuillonSession& session_;
    TVoiceInput& input_;
    TVoiceControlHost& host_;
    TVoiceVocabulary vocabulary_;
    // This has no default initialiser, unlike the widget pointers, so the constructor must set it
    // before any accessor runs.
    TVoiceListener* listener_;
    TfrmStatusMessage* statusWindow_ = nullptr;
    TfrmTestVoiceCommand* voiceCommandTester_ = nullptr;
    TfrmVoiceCommandEditor* voiceCommandEditor_ = nullptr;
    // The voice input's.
    TVolumeThresholds& thresholds_;

    TInstructionsBox* memoInstructions_ = nullptr;
    QTabWidget* pagMain_ = nullptr;
    QWidget* tabCalibrate_ = nullptr;
    QWidget* tabVoiceControl_ = nullptr;
    TCalibrationPage* calibrationPage_ = nullptr;
    TInstructionsBox* memoVoiceControl_ = nullptr;
    QTabWidget* pagVoiceCommands_ = nullptr;
    QListWidget* lstMysteryCommands_ = nullptr;
    TLedIndicator* ledListening_ = nullptr;
    TLedIndicator* ledIgnoring_ = nullptr;
    QLabel* lblUtteranceTooLongCount_ = nullptr;
    QPushButton* cmdRecognizeSpeech_ = nullptr;
    QPushButton* cmdHaltRecognition_ = nullptr;
    QPushButton* cmdResetEngine_ = nullptr;
    QPushButton* cmdCalibrateMicrophone_ = nullptr;
    // One label per status panel, addressed by the panel index that displayStatus and statusText
    // take.
    std::vector<QLabel*> statusPanels_;
    QWidget* pnlDebug_ = nullptr;
    QLineEdit* txtRecognizedText_ = nullptr;
    QLineEdit* txtSilenceInterval_ = nullptr;
    QLineEdit* txtFailsafeInterval_ = nullptr;
    QLabel* lblStragglers_ = nullptr;
    QLabel* lblThresholds_ = nullptr;
    QLineEdit* txtUserVoiceThreshold_ = nullptr;
    QLineEdit* txtBackgroundNoiseThreshold_ = nullptr;
    QMenu* mnuEdit_ = nullptr;
    QMenu* mnuSettings_ = nullptr;
    QAction* mnuHighAccuracy_ = nullptr;
    QAction* mnuMediumAccuracy_ = nullptr;
    QAction* mnuLowAccuracy_ = nullptr;
    QAction* mnuAudioLogging_ = nullptr;
    QAction* mnuSoftVoice_ = nullptr;
    QAction* mnuSpeedBoost_ = nullptr;
    QTimer* timLedBlink_ = nullptr;
    QTimer* timIgnoreLed_ = nullptr;
    QTimer* timInstructions_ = nullptr;

    // Empty by default; it holds the postProcess from the last updateSpeechEngine call.
    TVoiceVocabulary::TPostProcess postProcessContext_;
    std::string lastRecognizedText_;
    int badUtteranceCount_ = 0;
    std::string accuracySetting_ = kAccuracyHigh;
    bool audioLogging_ = false;
    bool speedBoost_ = false;
    bool startedForSkypeLink_ = false;
    // These flags are kept separately, so start-up and shut-down can each be checked on their own.
    bool startUpPosted_ = false;
    bool startedUp_ = false;
    bool isShutDown_ = false;
    bool errorShown_ = false;
};

} // namespace quillon
