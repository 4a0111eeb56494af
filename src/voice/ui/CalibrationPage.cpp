/*
 * Builds and runs the calibration wizard. It has one tab per test, Yes and No buttons, a level
 * meter, and an instructions box that loads one document per test and step. At start only the
 * first tab shows, and each further tab appears when Yes finds it unticked. The document names are
 * built from the active tab's object name, so the tab names in kTests, the name checks in this
 * file and the help documents must agree. The two recordings are kept on the page and written to
 * disk. Once the robot recording exists, checkVolumeAnalysis gets thresholds from the recognition
 * thread, grades them and, unless they fail, saves them and hands them to the engine.
 */
#include "CalibrationPage.h"

#include "AppPaths.h"
#include "AudioErrorText.h"
#include "FileHelpers.h"
#include "IniFile.h"
#include "InstructionsBox.h"
#include "LevelMeter.h"
#include "QuillonError.h"
#include "QuillonSession.h"
#include "RecoThread.h"
#include "SharedConstants.h"
#include "Trace.h"
#include "VoiceControlHost.h"
#include "VoiceListener.h"
#include "VolumeThresholds.h"

#include <QCheckBox>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <thread>

namespace quillon {

namespace {

// The tab's object name decides which buttons the constructor puts on it, which checkbox is ticked
// for it and which documents it loads.
struct TTest {
    const char* tabName;
    const char* caption;
};

// The tests, in the order the wizard takes them.
constexpr TTest kTests[] = {
    {"tabTestRobot", "Robot"},
    {"tabTestSpeakers", "Speakers"},
    {"tabTestYourVoice", "Your Voice"},
    {"tabTestBackgroundNoise", "Background Noise"},
};

QPushButton* button(QWidget* parent, QLayout* layout, const char* name, const char* caption) {
    auto* result = new QPushButton(caption, parent);
    result->setObjectName(name);
    layout->addWidget(result);
    return result;
}

} // namespace

TCalibrationPage::TCalibrationPage(TQuillonSession& session, TVoiceListener& listener,
                                   TVoiceControlHost& host, TVolumeThresholds& thresholds, QWidget* parent)
    : QWidget(parent), session_(session), listener_(listener), host_(host), thresholds_(thresholds) {
    setObjectName("pnlCalibrate");
    auto* columns = new QHBoxLayout(this);
    auto* left = new QVBoxLayout();
    pagTests_ = new QTabWidget(this);
    pagTests_->setObjectName("pagTests");
    // The tabs take their indexes from this order; answerYes walks the checkboxes in the same
    // order and relies on it.
    for (const TTest& test : kTests) {
        auto* tab = new QWidget();
        tab->setObjectName(test.tabName);
        auto* buttons = new QVBoxLayout(tab);
        const std::string name = test.tabName;
        if (name == "tabTestRobot") {
            cmdTestRobot_ = button(tab, buttons, "cmdTestRobot", "Test Robot");
        } else if (name == "tabTestSpeakers") {
            cmdTestSpeakers_ = button(tab, buttons, "cmdTestSpeakers", "Test Speakers");
        } else if (name == "tabTestYourVoice") {
            cmdRecordMyVoice_ = button(tab, buttons, "cmdRecordMyVoice", "Record My Voice");
            cmdPlayMyVoice_ = button(tab, buttons, "cmdPlayMyVoice", "Play My Voice");
        } else {
            cmdRecordRobot_ = button(tab, buttons, "cmdRecordRobot", "Record Robot");
        }
        buttons->addStretch(1);
        pagTests_->addTab(tab, test.caption);
    }
    left->addWidget(pagTests_, 1);
    levelMeter_ = new TLevelMeter(this);
    left->addWidget(new QLabel("Sound level:", this));
    left->addWidget(levelMeter_);

    pnlAnswers_ = new QWidget(this);
    pnlAnswers_->setObjectName("pnlAnswers");
    auto* answers = new QHBoxLayout(pnlAnswers_);
    cmdYes_ = button(pnlAnswers_, answers, "cmdYes", "&Yes");
    cmdNo_ = button(pnlAnswers_, answers, "cmdNo", "&No");
    QPushButton* wakeUp = button(pnlAnswers_, answers, "cmdWakeUpRobot", "Wake Up");
    QPushButton* stop = button(pnlAnswers_, answers, "cmdStopRobot", "Stop Robot");
    // Watched so that a double-click on the panel itself can open the debug panel; see
    // eventFilter.
    pnlAnswers_->installEventFilter(this);
    left->addWidget(pnlAnswers_);
    lblSoundProblem_ = new QLabel(this);
    lblSoundProblem_->setObjectName("lblSoundProblem");
    lblSoundProblem_->setWordWrap(true);
    lblSoundProblem_->setStyleSheet("color: #b00000;");
    lblSoundProblem_->hide();
    left->addWidget(lblSoundProblem_);
    columns->addLayout(left, 3);

    auto* right = new QVBoxLayout();
    right->addWidget(new QLabel("What to do now:", this));
    memoWhatToDoNow_ = new TInstructionsBox(this);
    memoWhatToDoNow_->setObjectName("memoWhatToDoNow");
    memoWhatToDoNow_->setCommandDatabase(&session.commandDatabase());
    right->addWidget(memoWhatToDoNow_, 1);
    auto* checks = new QGroupBox("Test All Items", this);
    auto* checkList = new QVBoxLayout(checks);
    const auto check = [&](const char* name, const char* caption) {
        auto* box = new QCheckBox(caption, checks);
        box->setObjectName(name);
        // Disabled so that only the wizard's own code ticks them.
        box->setEnabled(false);
        checkList->addWidget(box);
        return box;
    };
    chkTestRobot_ = check("chkTestRobot", "Robot");
    chkTestSpeakers_ = check("chkTestSpeakers", "Speakers");
    chkTestYourVoice_ = check("chkTestYourVoice", "Your Voice");
    chkTestBackgroundNoise_ = check("chkTestBackgroundNoise", "Background Noise");
    right->addWidget(checks);
    columns->addLayout(right, 2);

    connect(pagTests_, &QTabWidget::currentChanged, this, &TCalibrationPage::testTabChanged);
    connect(cmdTestRobot_, &QPushButton::clicked, this, &TCalibrationPage::testRobot);
    connect(cmdTestSpeakers_, &QPushButton::clicked, this, &TCalibrationPage::testSpeakers);
    connect(cmdRecordMyVoice_, &QPushButton::clicked, this, &TCalibrationPage::recordMyVoice);
    connect(cmdPlayMyVoice_, &QPushButton::clicked, this, &TCalibrationPage::playMyVoice);
    connect(cmdRecordRobot_, &QPushButton::clicked, this, &TCalibrationPage::recordRobot);
    connect(cmdYes_, &QPushButton::clicked, this, &TCalibrationPage::answerYes);
    connect(cmdNo_, &QPushButton::clicked, this, &TCalibrationPage::answerNo);
    connect(wakeUp, &QPushButton::clicked, this, [this] {
        // A robot without a wake-up command has nothing to wake: the button then does nothing.
        if (const TCommandDetails* command =
                session_.commandDatabase().getCommandBySpecialUsageLabel(LABEL_WAKE_UP)) {
            session_.liveCommands().play(command->commandName);
        }
    });
    connect(stop, &QPushButton::clicked, this, [this] { session_.transmitObject().sendStopCommand(); });
    // Each level the listener measures goes straight to the meter.
    connect(&listener_, &TVoiceListener::levelMeasured, levelMeter_, &TLevelMeter::setLevel);
}

void TCalibrationPage::startUp() {
    // Starts at 1, so only the first tab stays visible.
    for (int i = 1; i < pagTests_->count(); ++i) {
        pagTests_->setTabVisible(i, false);
    }
    pagTests_->setCurrentIndex(0);
    // Called directly because setCurrentIndex emits currentChanged only when the index actually
    // changes, and index 0 may already be current.
    testTabChanged();
    levelMeter_->setMarks(thresholds_.userVoice, thresholds_.backgroundNoise);
}

std::string TCalibrationPage::activeTestName() const {
    return pagTests_->currentWidget()->objectName().toStdString();
}

void TCalibrationPage::loadStep(const std::string& step) {
    // Example: on the robot tab with step "result", this loads "tabTestRobot-wtdn-result.rtf" from
    // the help folder.
    memoWhatToDoNow_->loadInstructions(activeTestName() + "-wtdn-" + step + ".rtf", true, {}, helpFolder());
}

void TCalibrationPage::enableAnswers(bool on) {
    cmdYes_->setEnabled(on);
    cmdNo_->setEnabled(on);
}

void TCalibrationPage::testTabChanged() {
    loadStep("init");
    // Every tab switch returns to the "init" document with the answers off, and Play My Voice
    // stays off until a new recording is made.
    cmdPlayMyVoice_->setEnabled(false);
    enableAnswers(false);
}

void TCalibrationPage::testRobot() {
    const TCommandDetails* test = session_.commandDatabase().getCommandBySpecialUsageLabel(LABEL_TEST);
    // The exception leaves this slot without playing anything or touching the buttons.
    if (test == nullptr) {
        throw EQuillonError(
            "(TfrmVoiceControl.cmdTestRobotClick) There is no robosapien command that bears the "
            "special usage label: " +
            std::string(CRLF) + "\"test\".");
    }
    session_.liveCommands().play(test->commandName);
    // The robot answers within a second; the question waits for it without freezing the window.
    cmdTestRobot_->setEnabled(false);
    // Because the page is the timer's context object, Qt drops the callback if the page is
    // destroyed first.
    QTimer::singleShot(1000, this, [this] {
        cmdTestRobot_->setEnabled(true);
        loadStep("result");
        enableAnswers(true);
    });
}

void TCalibrationPage::testSpeakers() {
    playAndAsk(audioFolder() + kSpeakerTestFile);
}

void TCalibrationPage::playAndAsk(const std::string& path) {
    // A missing file raises before the problem label or the answers change.
    if (!fileExists(path)) {
        throw EQuillonError("(TfrmVoiceControl.playTheSound) Missing sound file: " + std::string(CRLF) +
                            "  " + path + ".");
    }
    // Clears a problem left by an earlier attempt.
    lblSoundProblem_->hide();
    try {
        host_.playWaveFile(path);
    } catch (const EQuillonError& error) {
        // Nothing was heard: the user answers No and goes on, or closes.
        soundProblem(audioProblemText(error.what(), false));
    }
    // The answers are enabled even after a playback failure, so the user can answer No.
    enableAnswers(true);
    loadStep("result");
}

void TCalibrationPage::soundProblem(const std::string& text) {
    lblSoundProblem_->setText(QString::fromStdString(text));
    lblSoundProblem_->show();
}

void TCalibrationPage::recordMyVoice() {
    cmdPlayMyVoice_->setEnabled(false);
    cmdRecordMyVoice_->setEnabled(false);
    // Shows the current thresholds while the user speaks, so the voice can be judged against them.
    levelMeter_->setMarks(thresholds_.userVoice, thresholds_.backgroundNoise);
    lblSoundProblem_->hide();
    try {
        // The callback runs when the recording ends. The buttons stay off until then, so a second
        // recording cannot start over the first.
        listener_.startTimedRecording(kVoiceRecordingMs, [this](const TDynamicSmallIntArray& samples) {
            keepRecording(samples, kVoiceRecordingFile, kVoiceRawFile);
            userVoiceRecording_ = samples;
            cmdRecordMyVoice_->setEnabled(true);
            cmdPlayMyVoice_->setEnabled(true);
            loadStep("xtrastep-1");
            // Queued on the event loop instead of being called here, so the analysis runs after
            // this callback has returned.
            QTimer::singleShot(0, this, &TCalibrationPage::checkVolumeAnalysis);
        });
    } catch (const EQuillonError& error) {
        soundProblem(audioProblemText(error.what(), true));
        cmdRecordMyVoice_->setEnabled(true);
    }
}

void TCalibrationPage::keepRecording(const TDynamicSmallIntArray& samples, const char* waveFile,
                                     const char* rawFile) {
    // The recognition thread writes the wave file; the raw bytes beside it come from
    // samplesToBytes and are written out as one string.
    session_.recoThread().getCreateWaveFile_SyncCall().doCreateWaveFile_ext(recordingsFolder() + waveFile,
                                                                            samples);
    const TDynamicCharArray bytes = samplesToBytes(samples);
    StringToFile(std::string(bytes.begin(), bytes.end()), recordingsFolder() + rawFile);
}

void TCalibrationPage::playMyVoice() {
    playAndAsk(recordingsFolder() + kVoiceRecordingFile);
}

void TCalibrationPage::recordRobot() {
    const TCommandDetails* noisy =
        session_.commandDatabase().getCommandBySpecialUsageLabel(LABEL_NOISY_ROBOT);
    if (noisy == nullptr) {
        throw EQuillonError("(TfrmVoiceControl.cmdRecordRobotClick) The \"noisy robot\" command has not been "
                            "assigned.");
    }
    cmdRecordRobot_->setEnabled(false);
    lblSoundProblem_->hide();
    try {
        // The recording lasts as long as the command's default wait plus one second. Example: a
        // wait of 3000 ms records for 4000 ms.
        listener_.startTimedRecording(noisy->defaultWaitTime + 1000,
                                      [this](const TDynamicSmallIntArray& samples) {
                                          keepRecording(samples, kRobotRecordingFile, kRobotRawFile);
                                          backgroundNoiseRecording_ = samples;
                                          cmdRecordRobot_->setEnabled(true);
                                          QTimer::singleShot(0, this, &TCalibrationPage::checkVolumeAnalysis);
                                      });
    } catch (const EQuillonError& error) {
        soundProblem(audioProblemText(error.what(), true));
        cmdRecordRobot_->setEnabled(true);
        // Returns before the robot is sent the command, so no noise is made that nothing would
        // record.
        return;
    }
    // Sent only after recording has started, so the robot's noise falls inside the recording.
    session_.transmitObject().sendCommandToRobot(noisy, 0, 0);
}

void TCalibrationPage::checkVolumeAnalysis() {
    // Nothing to analyse until the robot has been recorded. After that, each new voice or robot
    // recording runs a fresh analysis.
    if (backgroundNoiseRecording_.empty()) {
        return;
    }
    TVolumeThresholds::checkRecordings(userVoiceRecording_, backgroundNoiseRecording_);
    int voice = -1;
    int noise = -1;
    int silence = -1;
    session_.recoThread().getVolumeAnalysis_SyncCall().doVolumeAnalysis_ext(
        3, userVoiceRecording_, backgroundNoiseRecording_, voice, noise, silence);
    trace("voice", "Volume analysis completed.");
    // The thresholds in memory and the meter's marks change before the verdict, so even a failing
    // analysis replaces them. Only a success or a warning writes them to the ini file and to the
    // engine.
    thresholds_.userVoice = voice;
    thresholds_.backgroundNoise = noise;
    thresholds_.silence = silence;
    levelMeter_->setMarks(voice, noise);
    emit thresholdsChanged();
    const TVolumeThresholds::TVerdict verdict = TVolumeThresholds::verdict(voice, noise);
    loadStep(verdict == TVolumeThresholds::vSuccess   ? "success"
             : verdict == TVolumeThresholds::vWarning ? "warn"
                                                      : "failure");
    // On failure the test is not ticked, nothing is saved and calibrated is not emitted; the
    // failure document tells the user what to do.
    if (verdict == TVolumeThresholds::vFailure) {
        return;
    }
    // Ticks the box of whichever tab is current when the analysis finishes.
    markTestAsCompleted();
    thresholds_.saved = true;
    TIniFile ini(IniFileName("quillon"));
    thresholds_.save(ini);
    session_.recoThread().getSetVolumeThresholds_SyncCall().doSetVolumeThresholds_ext(voice, noise, 1);
    emit calibrated();
}

void TCalibrationPage::markTestAsCompleted() {
    const std::string test = activeTestName();
    // An unknown tab name gives nullptr, which raises below.
    QCheckBox* box = test == "tabTestRobot"             ? chkTestRobot_
                     : test == "tabTestSpeakers"        ? chkTestSpeakers_
                     : test == "tabTestYourVoice"       ? chkTestYourVoice_
                     : test == "tabTestBackgroundNoise" ? chkTestBackgroundNoise_
                                                        : nullptr;
    if (box == nullptr) {
        throw EQuillonError(
            "(TfrmVoiceControl.markTestAsCompleted) No checkbox exists for the completed test.");
    }
    box->setChecked(true);
}

void TCalibrationPage::answerYes() {
    markTestAsCompleted();
    // The indexes here must match the tab order set by kTests.
    const QCheckBox* boxes[] = {chkTestRobot_, chkTestSpeakers_, chkTestYourVoice_, chkTestBackgroundNoise_};
    // Finds the first unticked test in wizard order, shows its tab and switches to it with the
    // answers off. A test skipped earlier is therefore offered again before later ones.
    for (int i = 0; i < pagTests_->count(); ++i) {
        if (!boxes[i]->isChecked()) {
            pagTests_->setTabVisible(i, true);
            pagTests_->setCurrentIndex(i);
            loadStep("init");
            enableAnswers(false);
            return;
        }
    }
    // With all four ticked, Yes only moves on one tab; on the last tab it does nothing.
    if (pagTests_->currentIndex() + 1 < pagTests_->count()) {
        pagTests_->setCurrentIndex(pagTests_->currentIndex() + 1);
    }
}

void TCalibrationPage::answerNo() {
    // Shows how to fix the problem with the answers off, so the user repeats the test before
    // answering again.
    loadStep("fix");
    enableAnswers(false);
    cmdPlayMyVoice_->setEnabled(false);
}

bool TCalibrationPage::eventFilter(QObject* watched, QEvent* event) {
    // The event is consumed so that the double-click goes no further.
    if (watched == pnlAnswers_ && event->type() == QEvent::MouseButtonDblClick) {
        emit debugPanelRequested();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace quillon
