/*
 * A main window that runs voice recognition. It holds a calibration tab, a voice-control tab with
 * a list of command phrases, listening and ignoring LEDs, run buttons, a hidden debug panel and
 * the Edit, Settings and Window menus. Signals from the voice listener keep the buttons, LEDs and
 * menus in step with each recognition run. The window also registers as an observer of the voice
 * input, and it reports recognised phrases and failures in its status bar. The first activation
 * posts startUp, which loads the ini settings and prepares the engine; shutDown, which runs only
 * once, saves them.
 */
#include "VoiceControl.h"

#include "AppPaths.h"
#include "AudioErrorText.h"
#include "CalibrationPage.h"
#include "CloseOrHide.h"
#include "ExceptionDialog.h"
#include "FileHelpers.h"
#include "IniFile.h"
#include "InstructionsBox.h"
#include "LedIndicator.h"
#include "PlaySapienThread.h"
#include "QtText.h"
#include "QuillonError.h"
#include "QuillonSession.h"
#include "RecoThread.h"
#include "ScriptPlayControl.h"
#include "StatusMessage.h"
#include "TestVoiceCommand.h"
#include "Trace.h"
#include "VoiceCommandEditor.h"
#include "VoiceCommandToScript.h"
#include "VoiceControlHost.h"
#include "VoiceInput.h"
#include "WindowPlacement.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace quillon {

namespace {

// Ini sections and keys for the three saved settings. startUp reads them and saveSettings writes
// them, both through the file that configuration() names.
constexpr const char* kAccuracySection = "RECOGNITION_ACCURACY";
constexpr const char* kAccuracyKey = "FRecognitionAccuracy";
constexpr const char* kLoggingSection = "LOGGING";
constexpr const char* kLoggingKey = "FAudioLogging";
constexpr const char* kSpeedBoostSection = "SPEED_BOOST";
constexpr const char* kSpeedBoostKey = "FSpeedBoost";
// File name under speechFolder() that buildVoiceRecognitionContext passes to the reco thread
// together with the new phrase list.
constexpr const char* kContextFile = "phonalyx-ctx";
// The debug panel's recording runs until Stop Listen, for a minute at most.
constexpr int kDebugRecordingMs = 60'000;

// Sends each message of this window to the "voice" trace channel.
void voiceTrace(const std::string& text) {
    trace("voice", text);
}

// Each caller gets its own TIniFile on the "quillon" ini name, so reads and writes in different
// methods never share one object.
TIniFile configuration() {
    return TIniFile(IniFileName("quillon"));
}

// The explanation a level's confirmation starts with.
std::string accuracyExplanation(const std::string& level) {
    // Joins the parts with CRLF. An empty part therefore puts a blank line between two paragraphs
    // of the message box.
    const auto lines = [](std::initializer_list<const char*> parts) {
        return implode(TDynamicStringArray(parts.begin(), parts.end()), CRLF);
    };
    if (level == TfrmVoiceControl::kAccuracyHigh) {
        return lines({"Changing the accuracy setting to \"HIGH\" will give you the best ",
                      "voice control experience, possible.  If you have a fast computer",
                      "then use this setting."});
    }
    if (level == TfrmVoiceControl::kAccuracyMedium) {
        return lines({"Changing the accuracy setting to \"MEDIUM\" will give you the best ",
                      "mix between accuracy and speed. However, you may find that the ",
                      "robot misunderstands what you are saying more frequently than at",
                      "the \"HIGH\" setting.", "",
                      "Use this setting if you are experiencing a sluggish response from ",
                      "your robot at the \"HIGH\" setting."});
    }
    if (level == TfrmVoiceControl::kAccuracyLow) {
        return lines({"Changing the accuracy setting to \"LOW\" will give you the fastest",
                      "voice response time possible.  However, you may see the robot",
                      "misunderstand what you are saying more frequently than at", "the \"MEDIUM\" setting.",
                      "", "Use this setting if your computer is an older one and you",
                      "are experiencing a sluggish response from your robot at the", "\"MEDIUM\" setting."});
    }
    // A level other than the three accuracy constants ends here, so changeEngineAccuracy throws
    // before it asks the user anything.
    throw EQuillonError("(TfrmVoiceControl.changeEngineAccuracy) Unknown accuracy setting: " + level + ".");
}

} // namespace

// The vocabulary is built from the session's command database and voice-to-script mapping. The
// listener pointer and thresholds come from the voice input that the calibration page and engine
// calls share.
TfrmVoiceControl::TfrmVoiceControl(TQuillonSession& session, TVoiceInput& input, TVoiceControlHost& host,
                                   QWidget* parent)
    : QMainWindow(parent), session_(session), input_(input), host_(host),
      vocabulary_(session.commandDatabase(), session.voiceToScript()), listener_(&input.listener()),
      thresholds_(input.thresholds()) {
    setObjectName("frmVoiceControl");
    setWindowTitle("Voice Control");
    // The input asks the host for the script start block each time it needs one. The destructor
    // clears this hook so that it never reaches a host through a dead window.
    input_.setScriptStartBlock([&host] { return host.scriptStartBlock(); });
    input_.addObserver(this);
    // The tester is created before the editor because the editor is given a reference to it. Both
    // take this window as their Qt parent.
    statusWindow_ = new TfrmStatusMessage(this);
    voiceCommandTester_ = new TfrmTestVoiceCommand(
        *this, session.recoThread(), [&host] { return host.isShuttingDown(); }, this);
    voiceCommandEditor_ = new TfrmVoiceCommandEditor(session, *voiceCommandTester_, this);
    // The widgets and timers must exist before the listener connections below, because those
    // lambdas use the LED timers and the stragglers label.
    buildWindow();
    buildMenus();
    connect(listener_, &TVoiceListener::utteranceTooLong, this, &TfrmVoiceControl::onUtteranceTooLong);
    connect(listener_, &TVoiceListener::recognitionStarted, this, &TfrmVoiceControl::onRecognitionStarted);
    connect(listener_, &TVoiceListener::listeningStopped, this, &TfrmVoiceControl::onListeningStopped);
    // Every arriving audio chunk emits this signal. A timer is started only when it is idle, so a
    // steady stream does not keep restarting the intervals. onListeningStopped stops both timers.
    connect(listener_, &TVoiceListener::audioArriving, this, [this] {
        if (!timLedBlink_->isActive()) {
            timLedBlink_->start();
        }
        if (!timIgnoreLed_->isActive()) {
            timIgnoreLed_->start();
        }
    });
    connect(listener_, &TVoiceListener::overflowed, this, [this] { displayStatus("Overflow occurred.", 0); });
    connect(listener_, &TVoiceListener::stragglersChanged, this,
            [this](int count) { lblStragglers_->setText(QString("Straggler Buffer Count: %1").arg(count)); });
    // errorShown_ limits this failure to one message box. activated() clears it on the next
    // activation, which lets a later failure be shown again.
    connect(listener_, &TVoiceListener::endUtteranceFailed, this, [this](const QString& message) {
        if (!errorShown_) {
            errorShown_ = true;
            QMessageBox::critical(this, windowTitle(), message);
        }
    });
    // The listener's thread failure becomes an EQuillonError whose text carries the message and
    // the numeric code.
    connect(listener_, &TVoiceListener::threadFailed, this, [](const QString& text, uint32_t code) {
        throw EQuillonError("(Thread Exception) " + text.toStdString() + ", code = " + std::to_string(code));
    });
    // A microphone that is missing or fails is no fault of the program: the window says so.
    connect(listener_, &TVoiceListener::failed, this, [this](const QString& message) {
        displayStatus(QString::fromStdString(audioProblemText(message.toStdString(), true)), 0);
    });
}

// shutDown comes first so settings are saved while the listener is still connected. If closeEvent
// already ran it, the call does nothing. Disconnecting and removing the observer afterwards stops
// signals and callbacks from reaching the destroyed window.
TfrmVoiceControl::~TfrmVoiceControl() {
    shutDown();
    listener_->disconnect(this);
    input_.removeObserver(this);
    input_.setScriptStartBlock({});
}

// ---- The window ----

void TfrmVoiceControl::buildWindow() {
    // The central area stacks three parts: the instructions box, the main tabs, and a bottom row
    // of LEDs and buttons, with the debug panel last.
    auto* central = new QWidget(this);
    auto* rows = new QVBoxLayout(central);
    memoInstructions_ = new TInstructionsBox(central);
    memoInstructions_->setObjectName("memoInstructions");
    memoInstructions_->setCommandDatabase(&session_.commandDatabase());
    memoInstructions_->setMaximumHeight(110);
    rows->addWidget(memoInstructions_);

    pagMain_ = new QTabWidget(central);
    pagMain_->setObjectName("pagMain");
    tabCalibrate_ = new QWidget();
    tabCalibrate_->setObjectName("tabCalibrate");
    auto* calibrateLayout = new QVBoxLayout(tabCalibrate_);
    // The calibration page shares the session, listener, host and thresholds with this window. It
    // reports back through the signals connected further down.
    calibrationPage_ = new TCalibrationPage(session_, *listener_, host_, thresholds_, tabCalibrate_);
    calibrateLayout->addWidget(calibrationPage_);
    pagMain_->addTab(tabCalibrate_, "Calibrate");

    tabVoiceControl_ = new QWidget();
    tabVoiceControl_->setObjectName("tabVoiceControl");
    auto* voiceLayout = new QVBoxLayout(tabVoiceControl_);
    memoVoiceControl_ = new TInstructionsBox(tabVoiceControl_);
    memoVoiceControl_->setObjectName("memoVoiceControl");
    memoVoiceControl_->setCommandDatabase(&session_.commandDatabase());
    memoVoiceControl_->setMaximumHeight(90);
    voiceLayout->addWidget(memoVoiceControl_);
    // Other command tabs are added to this tab widget by addCommandTab. changeVoiceCommandPages
    // finds them by objectName, so those names must match the names that voice actions carry.
    pagVoiceCommands_ = new QTabWidget(tabVoiceControl_);
    pagVoiceCommands_->setObjectName("pagVoiceCommands");
    auto* tabMyCommands = new QWidget();
    tabMyCommands->setObjectName("tabMyCommands");
    auto* myCommandsLayout = new QVBoxLayout(tabMyCommands);
    lstMysteryCommands_ = new QListWidget(tabMyCommands);
    lstMysteryCommands_->setObjectName("lstMysteryCommands");
    myCommandsLayout->addWidget(lstMysteryCommands_);
    pagVoiceCommands_->addTab(tabMyCommands, "My Cmds");
    voiceLayout->addWidget(pagVoiceCommands_, 1);
    pagMain_->addTab(tabVoiceControl_, "Voice Control");
    rows->addWidget(pagMain_, 1);

    auto* bottom = new QHBoxLayout();
    ledListening_ = new TLedIndicator("Listening", QColor(40, 220, 60), central);
    ledListening_->setObjectName("ledListening");
    ledIgnoring_ = new TLedIndicator(" Ignoring ", QColor(240, 170, 20), central);
    ledIgnoring_->setObjectName("ledIgnoring");
    lblUtteranceTooLongCount_ = new QLabel(central);
    lblUtteranceTooLongCount_->setObjectName("lblUtteranceTooLongCount");
    cmdRecognizeSpeech_ = new QPushButton("LISTEN", central);
    cmdRecognizeSpeech_->setObjectName("cmdRecognizeSpeech");
    cmdHaltRecognition_ = new QPushButton("STOP", central);
    cmdHaltRecognition_->setObjectName("cmdHaltRecognition");
    // STOP stays disabled until recognitionStarted enables it, and onListeningStopped disables it
    // again.
    cmdHaltRecognition_->setEnabled(false);
    cmdResetEngine_ = new QPushButton("RESET ENGINE", central);
    cmdResetEngine_->setObjectName("cmdResetEngine");
    // The reset and calibrate buttons start hidden, but their handlers are still connected below.
    cmdResetEngine_->hide();
    cmdCalibrateMicrophone_ = new QPushButton("Calibrate Microphone", central);
    cmdCalibrateMicrophone_->setObjectName("cmdCalibrateMicrophone");
    cmdCalibrateMicrophone_->hide();
    for (QWidget* widget :
         std::initializer_list<QWidget*>{ledListening_, ledIgnoring_, lblUtteranceTooLongCount_}) {
        bottom->addWidget(widget);
    }
    bottom->addStretch(1);
    for (QPushButton* button :
         {cmdCalibrateMicrophone_, cmdResetEngine_, cmdRecognizeSpeech_, cmdHaltRecognition_}) {
        bottom->addWidget(button);
    }
    rows->addLayout(bottom);
    buildDebugPanel(central);
    rows->addWidget(pnlDebug_);
    setCentralWidget(central);

    // A Ctrl+click only brings the window forward and focuses LISTEN. A plain click starts
    // recognition; a start that throws EQuillonError is shown as an audio problem in panel 0
    // rather than escaping the slot.
    connect(cmdRecognizeSpeech_, &QPushButton::clicked, this, [this] {
        if (QApplication::keyboardModifiers() & Qt::ControlModifier) {
            show();
            raise();
            cmdRecognizeSpeech_->setFocus();
            return;
        }
        try {
            startRecognition();
        } catch (const EQuillonError& error) {
            displayStatus(QString::fromStdString(audioProblemText(error.what(), true)), 0);
        }
    });
    connect(cmdHaltRecognition_, &QPushButton::clicked, this, &TfrmVoiceControl::stopListening);
    connect(cmdResetEngine_, &QPushButton::clicked, this, [this] {
        if (QMessageBox::warning(
                this, windowTitle(),
                "Use this only if Voice Control appears to have completely failed.  \r\nThis button "
                "will restart Voice Control.  Please let us know if you \r\nhave to use this button "
                "a lot.\r\n\r\nRese the Voice Control system?",
                QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes) {
            reloadSpeechEngine();
        }
    });
    // All run buttons are disabled while the microphone calibrates. The completion callback, or a
    // throw on start, re-enables calibrate and LISTEN, and STOP stays disabled because nothing is
    // running.
    connect(cmdCalibrateMicrophone_, &QPushButton::clicked, this, [this] {
        cmdCalibrateMicrophone_->setEnabled(false);
        cmdRecognizeSpeech_->setEnabled(false);
        cmdHaltRecognition_->setEnabled(false);
        displayStatus("Beginning calibration...", 0);
        try {
            listener_->startMicrophoneCalibration([this](const TDynamicSmallIntArray&) {
                displayStatus("Calibration completed.", 0);
                cmdCalibrateMicrophone_->setEnabled(true);
                cmdRecognizeSpeech_->setEnabled(true);
            });
        } catch (const EQuillonError& error) {
            displayStatus(QString::fromStdString(audioProblemText(error.what(), true)), 0);
            cmdCalibrateMicrophone_->setEnabled(true);
            cmdRecognizeSpeech_->setEnabled(true);
        }
    });
    connect(pagMain_, &QTabWidget::currentChanged, this, &TfrmVoiceControl::mainPageChanged);
    connect(pagVoiceCommands_, &QTabWidget::currentChanged, this, &TfrmVoiceControl::commandPageChanged);
    // startUp hides the Voice Control tab until the calibration page reports success, or until the
    // user keeps the saved thresholds.
    connect(calibrationPage_, &TCalibrationPage::calibrated, this,
            [this] { pagMain_->setTabVisible(pagMain_->indexOf(tabVoiceControl_), true); });
    connect(calibrationPage_, &TCalibrationPage::thresholdsChanged, this, [this] {
        showThresholds(thresholds_.userVoice, thresholds_.backgroundNoise, thresholds_.silence);
    });
    connect(calibrationPage_, &TCalibrationPage::statusMessage, this, &TfrmVoiceControl::displayStatus);
    connect(calibrationPage_, &TCalibrationPage::debugPanelRequested, this, [this] { pnlDebug_->show(); });

    // Two status panels are created. Panel 0 stretches and holds the main message, and panel 1
    // holds recognition statistics from showRecognised. statusText and displayStatus index with
    // at(), so any other panel number throws std::out_of_range.
    for (int panel = 0; panel < 2; ++panel) {
        auto* label = new QLabel(this);
        label->setObjectName(QString("statusPanel%1").arg(panel));
        label->setMinimumWidth(panel == 0 ? 450 : 150);
        statusPanels_.push_back(label);
        statusBar()->addWidget(label, panel == 0 ? 1 : 0);
    }

    // The listening LED toggles every 100 ms while audio arrives. Every 500 ms the ignoring LED
    // blinks while the play thread reports ignore status and is switched off otherwise.
    timLedBlink_ = new QTimer(this);
    timLedBlink_->setInterval(100);
    connect(timLedBlink_, &QTimer::timeout, ledListening_, &TLedIndicator::toggle);
    timIgnoreLed_ = new QTimer(this);
    timIgnoreLed_->setInterval(500);
    connect(timIgnoreLed_, &QTimer::timeout, this, [this] {
        if (session_.playThread().getIgnoreStatus()) {
            ledIgnoring_->toggle();
        } else {
            ledIgnoring_->setLit(false);
        }
    });
    // The instructions are refreshed once a second. startUp starts this timer, so no instructions
    // are swapped before start-up.
    timInstructions_ = new QTimer(this);
    timInstructions_->setInterval(1000);
    connect(timInstructions_, &QTimer::timeout, this, &TfrmVoiceControl::updateInstructions);
    // Wide enough for three columns of command buttons.
    resize(1000, 660);
}

// The debug panel is a row of edit boxes, labels and buttons. It stays hidden until the
// calibration page asks for it.
void TfrmVoiceControl::buildDebugPanel(QWidget* parent) {
    pnlDebug_ = new QWidget(parent);
    pnlDebug_->setObjectName("pnlDebug");
    auto* grid = new QHBoxLayout(pnlDebug_);
    const auto box = [&](const char* name, const char* text, int width) {
        auto* edit = new QLineEdit(text, pnlDebug_);
        edit->setObjectName(name);
        edit->setMaximumWidth(width);
        grid->addWidget(edit);
        return edit;
    };
    txtRecognizedText_ = box("txtRecognizedText", "", 220);
    // These defaults are read by applySilenceIntervals through QString::toInt. Text that is not a
    // number gives 0.
    txtSilenceInterval_ = box("txtSilenceInterval", "300", 50);
    txtFailsafeInterval_ = box("txtFailsafeInterval", "600", 50);
    // A run the Skype link starts uses what the boxes say too.
    for (QLineEdit* interval : {txtSilenceInterval_, txtFailsafeInterval_}) {
        connect(interval, &QLineEdit::editingFinished, this, &TfrmVoiceControl::applySilenceIntervals);
    }
    lblStragglers_ = new QLabel("Straggler Buffer Count: 0", pnlDebug_);
    lblStragglers_->setObjectName("lblStragglers");
    grid->addWidget(lblStragglers_);
    lblThresholds_ = new QLabel(pnlDebug_);
    lblThresholds_->setObjectName("lblThresholds");
    grid->addWidget(lblThresholds_);
    txtUserVoiceThreshold_ = box("txtUserVoiceThreshold", "", 40);
    txtBackgroundNoiseThreshold_ = box("txtBackgroundNoiseThreshold", "", 40);
    auto* setThresholds = new QPushButton("Set Volume Thresholds", pnlDebug_);
    setThresholds->setObjectName("cmdSetVolumeThresholds");
    grid->addWidget(setThresholds);
    // Both boxes are trimmed and must be non-empty. The two values are then sent to the reco
    // thread as integers, with 1 as the third argument.
    connect(setThresholds, &QPushButton::clicked, this, [this] {
        const std::string voice = trim(txtUserVoiceThreshold_->text().toStdString());
        const std::string noise = trim(txtBackgroundNoiseThreshold_->text().toStdString());
        if (voice.empty() || noise.empty()) {
            QMessageBox::information(this, windowTitle(), "Threshold edit values cannot be empty.");
            return;
        }
        session_.recoThread().getSetVolumeThresholds_SyncCall().doSetVolumeThresholds_ext(
            std::stoi(voice), std::stoi(noise), 1);
    });
    buildDebugTests(grid);
    pnlDebug_->hide();
}

// Every test button is created hidden and added to the debug row. The lambda returns the button so
// each handler can be connected in place.
void TfrmVoiceControl::buildDebugTests(QLayout* layout) {
    const auto test = [&](const char* name, const char* caption) {
        auto* button = new QPushButton(caption, pnlDebug_);
        button->setObjectName(name);
        button->hide();
        layout->addWidget(button);
        return button;
    };
    // Loads the voice and robot raw recordings that calibration saved and runs the volume analysis
    // on them with 3 as the first argument. The outputs start at -1, so a value the call leaves
    // unset shows as -1 in the trace. Only voice and noise are traced.
    const auto analyseTestFiles = [this] {
        const TDynamicSmallIntArray voice =
            loadRawAudioFile(recordingsFolder() + TCalibrationPage::kVoiceRawFile);
        const TDynamicSmallIntArray noise =
            loadRawAudioFile(recordingsFolder() + TCalibrationPage::kRobotRawFile);
        int userVoice = -1;
        int backgroundNoise = -1;
        int silence = -1;
        session_.recoThread().getVolumeAnalysis_SyncCall().doVolumeAnalysis_ext(3, voice, noise, userVoice,
                                                                                backgroundNoise, silence);
        voiceTrace("Calculated thresholds - user voice, background noise: " + std::string(CRLF) + "  -> " +
                   std::to_string(userVoice) + ", " + std::to_string(backgroundNoise) + ".");
    };
    connect(test("cmdTestVolumeAnalysis", "Test Volume Analysis"), &QPushButton::clicked, this,
            analyseTestFiles);
    // The volume analysis runs first. Then the saved voice recording is recognised with the
    // arguments 300 and 1000, and the result goes into the recognised-text box.
    connect(test("cmdTestRecoFromFile", "Test Reco From File"), &QPushButton::clicked, this,
            [this, analyseTestFiles] {
                analyseTestFiles();
                std::string text;
                session_.recoThread().getRecoFromFile_SyncCall().doRecoFromFile_ext(
                    recordingsFolder() + TCalibrationPage::kVoiceRawFile, 300, 1000, text);
                txtRecognizedText_->setText(fromStd("RecoText: " + text));
            });
    // Listen records for up to kDebugRecordingMs. Stop Listen ends the recording and writes the
    // listener's queue to record.raw in the user data directory.
    connect(test("cmdListen", "Listen"), &QPushButton::clicked, this,
            [this] { listener_->startTimedRecording(kDebugRecordingMs, {}); });
    connect(test("cmdStopListen", "Stop Listen"), &QPushButton::clicked, this, [this] {
        listener_->stopListening();
        listener_->queue().SaveToFile(userDataDirectory() + "record.raw");
    });
    connect(test("cmdTestPlay", "Test Play"), &QPushButton::clicked, this,
            [this] { host_.playWaveFile(audioFolder() + "remote-viewing-welcome.wav"); });
    test("cmdTestContextSwitch", "Test Context Switch");
}

// Each accuracy item is checkable and passes its level constant to changeEngineAccuracy. High is
// checked here until startUp applies the saved level through accuracySettingToMenuSetting.
void TfrmVoiceControl::buildMenus() {
    mnuEdit_ = menuBar()->addMenu("&Edit");
    mnuEdit_->addAction("&Voice Commands", this, &TfrmVoiceControl::editVoiceCommands);
    mnuSettings_ = menuBar()->addMenu("&Settings");
    const auto accuracy = [this](const char* caption, const char* level) {
        QAction* action = mnuSettings_->addAction(caption);
        action->setCheckable(true);
        connect(action, &QAction::triggered, this, [this, level] { changeEngineAccuracy(level); });
        return action;
    };
    mnuHighAccuracy_ = accuracy("&High Accuracy", kAccuracyHigh);
    mnuMediumAccuracy_ = accuracy("&Medium Accuracy", kAccuracyMedium);
    mnuLowAccuracy_ = accuracy("&Low Accuracy", kAccuracyLow);
    mnuHighAccuracy_->setChecked(true);
    mnuSettings_->addSeparator();
    mnuAudioLogging_ = mnuSettings_->addAction("Audio Logging");
    mnuAudioLogging_->setCheckable(true);
    // The new logging state takes effect on the reco thread at once. saveSettings stores it later.
    connect(mnuAudioLogging_, &QAction::triggered, this, [this](bool on) {
        audioLogging_ = on;
        session_.recoThread().getSetAudioLogging_SyncCall().doSetAudioLogging_ext(on);
    });
    mnuSoftVoice_ = mnuSettings_->addAction("&Soft Voice");
    mnuSoftVoice_->setCheckable(true);
    connect(mnuSoftVoice_, &QAction::triggered, this, &TfrmVoiceControl::toggleSoftVoice);
    mnuSpeedBoost_ = mnuSettings_->addAction("Speed Boost");
    mnuSpeedBoost_->setCheckable(true);
    connect(mnuSpeedBoost_, &QAction::triggered, this, &TfrmVoiceControl::toggleSpeedBoost);
    QMenu* window = menuBar()->addMenu("&Window");
    window->addAction("&Show Main Screen", this, [this] { host_.showMainScreen(); });
}

// Command tabs are created as scrolling pages inside pagVoiceCommands_ and named with the given
// name.
QWidget* TfrmVoiceControl::addCommandTab(const std::string& name, const std::string& caption) {
    return addScrollingCommandTab(*pagVoiceCommands_, name, caption);
}

void TfrmVoiceControl::commandButtonClicked(const std::string& commandName) {
    session_.liveCommands().play(commandName);
}

QString TfrmVoiceControl::statusText(int panel) const {
    return statusPanels_.at(static_cast<size_t>(panel))->text();
}

void TfrmVoiceControl::displayStatus(const QString& text, int panel) {
    statusPanels_.at(static_cast<size_t>(panel))->setText(text);
}

// The operation runs under the status window with the given delay in seconds. The engine updates
// and the reload below both go through this method.
void TfrmVoiceControl::runWithStatus(const std::string& message, const std::string& caption,
                                     std::function<void()> operation, int delaySeconds) {
    statusWindow_->showStatusMessage(message, caption, std::move(operation), delaySeconds);
}

// Listening stops before the editor opens, so editing and testing never overlap a running
// recognition.
void TfrmVoiceControl::editVoiceCommands() {
    stopListening();
    const int result = voiceCommandEditor_->exec();
    // A phrase under test may have taken an old one's place in the engine: the phrases in force go back.
    if (result == QDialog::Accepted || voiceCommandTester_->contextChanged()) {
        updateSpeechEngine("editVoiceCommands");
    }
}

// ---- Start-up, activation and shut-down ----

void TfrmVoiceControl::showEvent(QShowEvent* event) {
    // Showing and activating both lead to activated(), which posts start-up and refreshes stale
    // phrases.
    QMainWindow::showEvent(event);
    activated();
}

void TfrmVoiceControl::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        activated();
    }
}

// Nothing happens while the host shuts down. Each activation re-arms the one-time error box. The
// first activation posts startUp on a zero-delay timer, so it runs after the show or activation
// event finishes. startUpPosted_ keeps a show and an activation that arrive together from posting
// it twice.
void TfrmVoiceControl::activated() {
    if (host_.isShuttingDown()) {
        return;
    }
    errorShown_ = false;
    if (!startedUp_) {
        if (!startUpPosted_) {
            startUpPosted_ = true;
            QTimer::singleShot(0, this, &TfrmVoiceControl::startUp);
        }
        return;
    }
    // The please-wait window of an update going on activates this window again when it closes.
    if (session_.voiceToScript().phrasesChanged && !statusWindow_->isVisible()) {
        updateSpeechEngine("activation");
    }
}

// Start-up order: window position, thresholds, then the accuracy level, which is trimmed and
// upper-cased and becomes HIGH if empty. An unknown level makes updateSphinxConfigFile throw, so
// startUp stops before startedUp_ is set.
void TfrmVoiceControl::startUp() {
    const TIniFile ini = configuration();
    LoadFormPosFromIniFile(*this, ini, false);
    thresholds_.load(ini);
    showThresholds(thresholds_.userVoice, thresholds_.backgroundNoise, thresholds_.silence);
    accuracySetting_ = upperCase(trim(ini.readString(kAccuracySection, kAccuracyKey, kAccuracyHigh)));
    if (accuracySetting_.empty()) {
        accuracySetting_ = kAccuracyHigh;
    }
    audioLogging_ = ini.readBool(kLoggingSection, kLoggingKey, false);
    speedBoost_ = ini.readBool(kSpeedBoostSection, kSpeedBoostKey, false);
    // The accuracy config file is copied before the engine is used. The menu checks, speed boost
    // and audio logging are then pushed so that the engine and the menus agree with the ini.
    updateSphinxConfigFile(accuracySetting_);
    accuracySettingToMenuSetting(accuracySetting_);
    manageSpeedBoostSetting();
    mnuAudioLogging_->setChecked(audioLogging_);
    session_.recoThread().getSetAudioLogging_SyncCall().doSetAudioLogging_ext(audioLogging_);

    // Start-up always opens on the calibration tab with the Voice Control tab hidden.
    pagMain_->setCurrentWidget(tabCalibrate_);
    calibrationPage_->startUp();
    pagMain_->setTabVisible(pagMain_->indexOf(tabVoiceControl_), false);
    memoInstructions_->loadInstructions("calibrate-instructions.rtf", true, {}, helpFolder());
    ledListening_->setLit(false);
    ledIgnoring_->setLit(false);
    // The silence intervals are applied here so that a run started from outside this window,
    // before any LISTEN click, uses the debug boxes' values.
    applySilenceIntervals();
    timInstructions_->start();

    // Only a normal start that has saved thresholds offers to skip calibration. Answering No
    // reveals the Voice Control tab and sends the saved thresholds, with their silence value, to
    // the engine.
    if (!startedForSkypeLink_ && thresholds_.saved &&
        QMessageBox::question(this, windowTitle(),
                              "Would you like to calibrate the microphone again?  If not, \r\nI can use the "
                              "settings from the last time you used Voice Control.\r\n\r\nCalibrate the "
                              "microphone?") == QMessageBox::No) {
        pagMain_->setTabVisible(pagMain_->indexOf(tabVoiceControl_), true);
        pagMain_->setCurrentWidget(tabVoiceControl_);
        sendThresholdsToEngine(thresholds_.silence);
    }
    // startedUp_ is set before the engine update so that shutDown will save settings. A start made
    // for the link only minimises the window and leaves the phrases for a later activation; the
    // host is told the system is ready in either case.
    startedUp_ = true;
    if (startedForSkypeLink_) {
        showMinimized();
    } else {
        updateSpeechEngine("startUp");
    }
    host_.voiceControlSystemReady();
}

// The close goes to closeOrHide with the host's shutdown flag, a callback that shuts down and a
// callback that only stops listening.
void TfrmVoiceControl::closeEvent(QCloseEvent* event) {
    closeOrHide(
        *this, *event, host_.isShuttingDown(), [this] { shutDown(); }, [this] { stopListening(); });
}

// isShutDown_ makes this run once, whether closeEvent or the destructor comes first. The window
// position is always saved. Settings are saved only after startUp has loaded them, so defaults
// never overwrite the ini.
void TfrmVoiceControl::shutDown() {
    if (isShutDown_) {
        return;
    }
    isShutDown_ = true;
    if (listener_->recognitionRunning() || listener_->listening()) {
        listener_->stopListening();
    }
    TIniFile ini = configuration();
    SaveFormPosToIniFile(*this, ini);
    if (startedUp_) {
        saveSettings();
    }
}

// startUp never leaves the accuracy setting empty, so this throw only guards against saving a
// setting that was never loaded.
void TfrmVoiceControl::saveSettings() {
    if (accuracySetting_.empty()) {
        throw EQuillonError("(TfrmVoiceControl.SaveSettingsToIniFile) Accuracy setting is empty.");
    }
    TIniFile ini = configuration();
    ini.writeString(kAccuracySection, kAccuracyKey, accuracySetting_);
    ini.writeBool(kLoggingSection, kLoggingKey, audioLogging_);
    ini.writeBool(kSpeedBoostSection, kSpeedBoostKey, speedBoost_);
}

// ---- The engine's phrases ----

void TfrmVoiceControl::updateSpeechEngine(const std::string& callerName,
                                          TVoiceVocabulary::TPostProcess postProcess) {
    voiceTrace("++++++++++++++++>> (TfrmVoiceControl.updateSpeechEngine) called by CALLER: " + callerName +
               ".");
    postProcessContext_ = std::move(postProcess);
    displayStatus(postProcessContext_ ? "Updating speech engine with post-process operation, please wait.."
                                      : "Updating speech engine, please wait..",
                  0);
    session_.voiceToScript().phrasesChanged = false;
    buildVoiceRecognitionContext();
    fillMyCommands();
    displayStatus("Speech engine updated.", 0);
}

void TfrmVoiceControl::buildVoiceRecognitionContext() {
    voiceTrace(postProcessContext_
                   ? "(TfrmVoiceControl.buildVoiceRecognitionContext) calling post-process context function."
                   : "(TfrmVoiceControl.buildVoiceRecognitionContext) post-process function is UNASSIGNED.");
    // The phrases come from the session's reduced vocabulary, shaped by any post-process. The
    // input gets a sorted copy as its active phrases, while the reco thread gets them as built.
    const TDynamicStringArray phrases =
        vocabulary_.contextPhrases(session_.reducedVocabulary(), postProcessContext_);
    input_.setActivePhrases(sortStringArray(phrases));
    const std::string contextPath = speechFolder() + kContextFile;
    // A running recognition is stopped before the context is set and restarted afterwards. The
    // lambda captures the path and the phrases by value and the thread by reference.
    const bool wasListening = listener_->recognitionRunning();
    if (wasListening) {
        voiceTrace(
            "(TfrmVoiceControl.buildVoiceRecognitionContext) Setting context while in LISTENING mode.");
        stopListening();
    } else {
        voiceTrace(
            "(TfrmVoiceControl.buildVoiceRecognitionContext) Setting context while NOT in LISTENING mode.");
    }
    TRecoThread& thread = session_.recoThread();
    runWithStatus(
        "Updating speech engine with new command phrases...", "Updating Speech Engine",
        [&thread, contextPath, phrases] {
            thread.getSetContext_SyncCall().doSetContext_ext(contextPath, phrases);
        },
        0);
    // The restart goes through startRecognition, which applies the current silence intervals
    // again.
    if (wasListening) {
        startRecognition();
    }
}

// The list is cleared and refilled from the voice-to-script phrase list, so it always mirrors the
// latest mapping.
void TfrmVoiceControl::fillMyCommands() {
    lstMysteryCommands_->clear();
    for (const std::string& phrase : session_.voiceToScript().getListOfVoiceRecognitionPhrases()) {
        lstMysteryCommands_->addItem(fromStd(phrase));
    }
}

bool TfrmVoiceControl::isDuplicateVoiceCommand(const std::string& phrase, std::string& reason) const {
    return vocabulary_.isDuplicateVoiceCommand(phrase, reason);
}

// ---- Recognition runs ----

void TfrmVoiceControl::startRecognition() {
    // A second start while a run is active is ignored. The debug boxes are read on every start, so
    // edited intervals apply to the next run.
    if (listener_->recognitionRunning()) {
        return;
    }
    applySilenceIntervals();
    input_.startRecognition();
}

void TfrmVoiceControl::applySilenceIntervals() {
    listener_->setSilenceIntervals(txtSilenceInterval_->text().toInt(), txtFailsafeInterval_->text().toInt());
}

// The Edit and Settings menus are disabled during a run, so neither the editor nor an accuracy
// change can reach the engine mid-run. onListeningStopped enables them again.
void TfrmVoiceControl::onRecognitionStarted() {
    txtRecognizedText_->setText("<none>");
    cmdCalibrateMicrophone_->setEnabled(false);
    cmdRecognizeSpeech_->setEnabled(false);
    cmdHaltRecognition_->setEnabled(true);
    displayStatus("Beginning recognition...", 0);
    mnuEdit_->setEnabled(false);
    mnuSettings_->setEnabled(false);
}

void TfrmVoiceControl::stopListening() {
    input_.stopListening();
}

void TfrmVoiceControl::onListeningStopped() {
    mnuEdit_->setEnabled(true);
    mnuSettings_->setEnabled(true);
    timLedBlink_->stop();
    timIgnoreLed_->stop();
    ledListening_->setLit(false);
    ledIgnoring_->setLit(false);
    cmdRecognizeSpeech_->setEnabled(true);
    cmdHaltRecognition_->setEnabled(false);
    // Focus goes back to LISTEN only when the window is visible, so a hidden window is not given
    // keyboard focus.
    if (isVisible()) {
        cmdRecognizeSpeech_->setFocus();
    }
}

// The recognised text goes to panel 0 and the debug box, and the statistics go to panel 1.
// lastRecognizedText_ keeps the latest text.
void TfrmVoiceControl::showRecognised(const std::string& text, const std::string& statistics) {
    lastRecognizedText_ = text;
    displayStatus("Recognized text: " + fromStd(text), 0);
    displayStatus(fromStd(statistics), 1);
    txtRecognizedText_->setText("Recognized text: " + fromStd(text));
}

// An action of kind vaShowTab switches to the command tab named in its detail. An unknown name
// throws from changeVoiceCommandPages.
void TfrmVoiceControl::phraseActedOn(const std::string& text, const std::string& statistics,
                                     const TVoiceAction& action) {
    showRecognised(text, statistics);
    if (action.kind == TVoiceAction::vaShowTab) {
        changeVoiceCommandPages(action.detail);
    }
}

// The text is shown first. The stored exception is then rethrown inside reportErrorsOf, so the
// usual exception reporting handles it.
void TfrmVoiceControl::phraseFailed(const std::string& text, const std::string& statistics,
                                    std::exception_ptr error) {
    showRecognised(text, statistics);
    TExceptionHandler::reportErrorsOf([error] { std::rethrow_exception(error); });
}

// The count grows across runs and is not reset anywhere in this file. Each over-long utterance
// also ends the run.
void TfrmVoiceControl::onUtteranceTooLong() {
    ++badUtteranceCount_;
    lblUtteranceTooLongCount_->setText(QString("Bad Utterance Count = %1").arg(badUtteranceCount_));
    stopListening();
}

// Tabs are matched by objectName. commandPageChanged is called directly because Qt emits
// currentChanged only when the index actually changes, and the instructions must load even when
// the tab was already current.
void TfrmVoiceControl::changeVoiceCommandPages(const std::string& tabName) {
    for (int i = 0; i < pagVoiceCommands_->count(); ++i) {
        if (pagVoiceCommands_->widget(i)->objectName().toStdString() == tabName) {
            pagVoiceCommands_->setCurrentIndex(i);
            commandPageChanged();
            return;
        }
    }
    throw EQuillonError(
        "(TfrmVoiceControl.changeVoiceCommandPages) None of the voice control command tabs bear the name: " +
        tabName);
}

// ---- Settings ----

void TfrmVoiceControl::updateSphinxConfigFile(const std::string& level) const {
    // The level selects a file suffix. For example, the medium level copies
    // "config-sphinx-acc-med.txt" over "config-sphinx.txt" in the speech folder. A missing source
    // throws EQuillonError and a failed copy throws EFileError.
    const char* suffix = level == kAccuracyHigh     ? "high"
                         : level == kAccuracyMedium ? "med"
                         : level == kAccuracyLow    ? "low"
                                                    : nullptr;
    if (suffix == nullptr) {
        throw EQuillonError("(TfrmVoiceControl.updateSphinxConfigFile) Unknown accuracy setting: " + level +
                            ".");
    }
    const std::string source = speechFolder() + "config-sphinx-acc-" + suffix + ".txt";
    if (!fileExists(source)) {
        throw EQuillonError(
            "(copySphinxConfigFile) Source configuration file does not exist: " + std::string(CRLF) + source);
    }
    if (!copyFile(source, speechFolder() + "config-sphinx.txt", false)) {
        throw EFileError("(copySphinxConfigFile) Unable to copy " + source + " over config-sphinx.txt.");
    }
}

void TfrmVoiceControl::accuracySettingToMenuSetting(const std::string& level) {
    // Only the item for the level is checked and the other two are unchecked. An unknown level
    // throws before any check changes.
    QAction* item = level == kAccuracyHigh     ? mnuHighAccuracy_
                    : level == kAccuracyMedium ? mnuMediumAccuracy_
                    : level == kAccuracyLow    ? mnuLowAccuracy_
                                               : nullptr;
    if (item == nullptr) {
        throw EQuillonError(
            "(TfrmVoiceControl.accuracySettingToMenuSetting) Unknown accuracy setting: " + level + ".");
    }
    for (QAction* action : {mnuHighAccuracy_, mnuMediumAccuracy_, mnuLowAccuracy_}) {
        action->setChecked(action == item);
    }
}

// By the time this runs, Qt has already toggled the clicked item's check. On Yes, the config is
// copied before the reload so the engine starts with it, and the new level is then stored and
// saved. The last line makes the menu match the setting in force, which undoes the click after a
// No.
void TfrmVoiceControl::changeEngineAccuracy(const std::string& level) {
    const std::string question = accuracyExplanation(level) + CRLF + CRLF +
                                 "Are you sure you want to change the accuracy to " + level + "?";
    if (QMessageBox::question(this, windowTitle(), fromStd(question)) == QMessageBox::Yes) {
        updateSphinxConfigFile(level);
        reloadSpeechEngine();
        accuracySetting_ = level;
        saveSettings();
    }
    accuracySettingToMenuSetting(accuracySetting_);
}

// Listening stops before the reset. The reset runs under the status window with a one-second
// delay, and the phrases are rebuilt afterwards.
void TfrmVoiceControl::reloadSpeechEngine() {
    stopListening();
    displayStatus("Please wait, RELOADING speech engine - 30 seconds max.", 0);
    TRecoThread& thread = session_.recoThread();
    runWithStatus(
        "RELOADING speech engine, please wait (30 seconds max) ...", "Speech Engine Re-Initialization",
        [&thread] { thread.getResetEngine_SyncCall().doResetEngine_ext(); }, 1);
    // A reset engine has lost its settings along with its phrases.
    manageSpeedBoostSetting();
    session_.recoThread().getSetAudioLogging_SyncCall().doSetAudioLogging_ext(audioLogging_);
    updateSpeechEngine("reloadSpeechEngine");
    displayStatus("Speech engine reloaded.", 0);
}

// The speed boost goes to the reco thread as 1.0 or 0.0, with 1 as the first argument, and the
// menu check is set to match.
void TfrmVoiceControl::manageSpeedBoostSetting() {
    session_.recoThread().getSet_N_SyncCall().doSet_N_ext(1, speedBoost_ ? 1.0 : 0.0);
    mnuSpeedBoost_->setChecked(speedBoost_);
}

// The question depends on the current state. The flag changes only on Yes. manageSpeedBoostSetting
// runs either way, so after a No it puts back the check that Qt's toggle changed and sends the
// unchanged value again.
void TfrmVoiceControl::toggleSpeedBoost() {
    const TDynamicStringArray question =
        speedBoost_
            ? TDynamicStringArray{"Turning off \"speed boost\" will improve the accuracy of the",
                                  "the voice control system.  However, if you have a slow computer",
                                  "the response time of the voice control system may become sluggish.", "",
                                  "Deactivate \"speed boost\"?"}
            : TDynamicStringArray{"Turning on \"speed boost\" will significantly speed up the",
                                  "response time of the voice control system.  However, there",
                                  "will be some loss of accuracy.", "", "Activate \"speed boost\"?"};
    if (QMessageBox::question(this, windowTitle(), fromStd(implode(question, CRLF))) == QMessageBox::Yes) {
        speedBoost_ = !speedBoost_;
    }
    manageSpeedBoostSetting();
}

void TfrmVoiceControl::toggleSoftVoice() {
    // The item's check has already flipped: it now shows the state the user asked for.
    if (!mnuSoftVoice_->isChecked()) {
        QMessageBox::information(
            this, windowTitle(),
            "Now that you have turned off the Soft Voice setting, you must recalibrate your "
            "microphone.");
        return;
    }
    // Turning Soft Voice on softens the shared thresholds and marks them saved, then writes them
    // to the ini. A later startUp can therefore offer to reuse them without calibrating.
    softenThresholds();
    thresholds_.saved = true;
    TIniFile ini = configuration();
    thresholds_.save(ini);
}

// The third threshold value goes to the engine through the voice input. startUp passes the saved
// silence value here.
void TfrmVoiceControl::sendThresholdsToEngine(int third) {
    input_.sendThresholdsToEngine(third);
}

void TfrmVoiceControl::restoreThresholds() {
    input_.restoreThresholds();
}

// The shared thresholds are softened first, and then the input is asked to restore thresholds.
void TfrmVoiceControl::softenThresholds() {
    thresholds_.soften();
    input_.restoreThresholds();
}

void TfrmVoiceControl::thresholdsChanged(const TVolumeThresholds& thresholds) {
    showThresholds(thresholds.userVoice, thresholds.backgroundNoise, thresholds.silence);
}

// The label always shows all three values. The edit boxes are filled only when empty, so a value
// the user typed is not overwritten.
void TfrmVoiceControl::showThresholds(int userVoice, int backgroundNoise, int silence) {
    lblThresholds_->setText(QString("Thresholds(Voice, Background Noise, Silence): %1, %2, %3")
                                .arg(userVoice)
                                .arg(backgroundNoise)
                                .arg(silence));
    if (txtUserVoiceThreshold_->text().trimmed().isEmpty()) {
        txtUserVoiceThreshold_->setText(QString::number(userVoice));
    }
    if (txtBackgroundNoiseThreshold_->text().trimmed().isEmpty()) {
        txtBackgroundNoiseThreshold_->setText(QString::number(backgroundNoise));
    }
}

// ---- Instructions ----

void TfrmVoiceControl::updateInstructions() {
    // Runs every second, but only on the Voice Control tab and not during shutdown. While a script
    // plays, the play-script help replaces the voice-control help.
    if (host_.isShuttingDown() || pagMain_->currentWidget() != tabVoiceControl_) {
        return;
    }
    const bool scriptRunning = session_.playControl().playMode() != TScriptPlayControl::pmIdle;
    memoInstructions_->loadInstructions(scriptRunning ? "play-script.rtf" : "voice-control-instructions.rtf",
                                        false, {}, helpFolder());
    // The command help follows the run state: one document when not listening, one while listening
    // and ignoring, and one while listening normally.
    const char* document = !listener_->listening() ? "tabRobotCommands-vcntl.rtf"
                           : session_.playThread().getIgnoreStatus()
                               ? "tabRobotCommands-listen-ignore-vcntl.rtf"
                               : "tabRobotCommands-listen-vcntl.rtf";
    memoVoiceControl_->loadInstructions(document, false, {}, helpFolder());
}

// Leaving the Voice Control tab after start-up resets the run buttons and stops any running
// recognition, so no run continues out of sight. Before start-up only the instructions change.
void TfrmVoiceControl::mainPageChanged() {
    const bool voiceControl = pagMain_->currentWidget() == tabVoiceControl_;
    memoInstructions_->loadInstructions(voiceControl ? "voice-control-instructions.rtf"
                                                     : "calibrate-instructions.rtf",
                                        false, {}, helpFolder());
    if (!voiceControl && startedUp_) {
        cmdRecognizeSpeech_->setEnabled(true);
        cmdHaltRecognition_->setEnabled(false);
        if (listener_->recognitionRunning()) {
            stopListening();
        }
    }
}

// Loads the help named after the current tab's objectName, such as "tabMyCommands-vcntl.rtf" for
// My Cmds. If there is no current tab, nothing is loaded.
void TfrmVoiceControl::commandPageChanged() {
    if (QWidget* tab = pagVoiceCommands_->currentWidget()) {
        memoVoiceControl_->loadInstructions(tab->objectName().toStdString() + "-vcntl.rtf", false, {},
                                            helpFolder());
    }
}

} // namespace quillon
