// The voice control window as a user meets it, with every real part behind it: a private PulseAudio
// server records generated speech from a pipe (tests/voice/with-pulseaudio), Qt Multimedia records it,
// the real speech server recognises it, the playback engine sends the commands, and an emulated LEGO
// tower decodes what would reach the robot.

#include "VoiceControl.h"
#include "AppPaths.h"
#include "CalibrationPage.h"
#include "EmulatedLegoTower.h"
#include "ErrorOf.h"
#include "FileHelpers.h"
#include "GeneratedSpeech.h"
#include "IniFile.h"
#include "InstructionsBox.h"
#include "LevelMeter.h"
#include "ModalAnswerer.h"
#include "PlaySapienThread.h"
#include "QuillonSession.h"
#include "RecoThread.h"
#include "RecordingBus.h"
#include "RobosapienCommands.h"
#include "RobotList.h"
#include "ScriptPlayControl.h"
#include "ScriptShop.h"
#include "SpeechFeeder.h"
#include "StatusMessage.h"
#include "TempTree.h"
#include "TestVoiceCommand.h"
#include "VoiceCommandEditor.h"
#include "VoiceCommandToScript.h"
#include "VoiceControlHost.h"
#include "VoiceControlRig.h"
#include "WaveOutWrapper.h"
#include "WorkshopHost.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QtTest>

#include <filesystem>
#include <thread>

using namespace quillon;
using namespace quillon::testbed;
using namespace std::chrono_literals;

namespace {

// Codes the emulated tower reports for the commands these tests expect to reach the robot; codes()
// and countOf() compare received frames against them.
constexpr uint32_t kWalkForward = 134;
constexpr uint32_t kTurnRight = 128;
constexpr uint32_t kStop = 142;
constexpr uint32_t kWhistle = 202; // the robot's "test" command
constexpr uint32_t kBurp = 194;

} // namespace

// Each slot opens the window through the rig. init and cleanup rebuild the temporary tree, the
// speech feeder and the tower around every test, while speech_ keeps the files generated once in
// initTestCase. voice_, session_ and host_ are used here without being declared in this class.
class VoiceControlTest : public QObject, private VoiceControlRig {
    Q_OBJECT

private:
    std::unique_ptr<TempTree> tree_;
    // Stays null when QUILLON_TEST_WITHOUT_SOUND is set, because then there is no pipe to feed.
    std::unique_ptr<SpeechFeeder> feeder_;
    // Listens on the serial device name the window is expected to send to. Destroyed in cleanup,
    // so frames never carry over between tests.
    std::unique_ptr<EmulatedLegoTower> tower_;
    // Lives for the whole run, so the speech generated in initTestCase serves every test.
    GeneratedSpeech speech_{QUILLON_SPEECH_FOLDER};

    // The program as the main window builds it, voice control shown once the engine is ready.
    void open() {
        openVoiceControl();
        // The window is shown only if opening it passed the rig's checks, so a failed open does
        // not go on to drive a half-built window.
        if (!QTest::currentTestFailed()) {
            showVoiceControl();
        }
    }

    // Looks the button up by object name among the window's children; Qt's findChild gives null
    // when no child has that name.
    QPushButton* button(const char* name) const { return voice_->findChild<QPushButton*>(name); }
    TCalibrationPage& calibration() const { return *voice_->calibrationPage(); }
    // The instructions document the calibration page currently shows. The tests use it to tell
    // which step the page has reached.
    std::string whatToDoNow() const { return calibration().whatToDoNow()->documentName(); }

    // Codes in the order the tower received them, one per decoded frame.
    std::vector<uint32_t> codes() const {
        std::vector<uint32_t> result;
        for (const auto& frame : tower_->frames()) {
            result.push_back(frame.code);
        }
        return result;
    }
    // Counts over a fresh copy of the frames, so a later call also sees frames that arrived after
    // an earlier one.
    size_t countOf(uint32_t code) const {
        const auto all = codes();
        return static_cast<size_t>(std::count(all.begin(), all.end(), code));
    }

    // Says the text into the microphone, in one voice after another, until done() holds.
    bool sayUntil(const std::string& text, const std::function<bool()>& done) {
        for (const char* voice : kVoices) {
            // Builds the same name initTestCase gave the file. For example, "Turn right" in the
            // voice en-us becomes "vc-en-us-turn-right": lower case, blanks turned into hyphens.
            const std::string name =
                "vc-" + std::string(voice) + "-" + ReplaceCharWithString(lowerCase(text), ' ', "-");
            feeder_->sayFile(speech_.rawFile(name));
            // Processes events for up to six seconds while the window hears the speech. A voice
            // that succeeds ends the loop, so later voices are never played.
            if (QTest::qWaitFor(done, 6000)) {
                return true;
            }
            // Logs what the engine heard instead, so a failing run shows the misrecognition for
            // each voice tried.
            qWarning("\"%s\" in %s was heard as \"%s\"", text.c_str(), voice,
                     voice_->lastRecognizedText().c_str());
        }
        return false;
    }

    // The row of the basic commands grid that shows the title.
    static int rowOf(QTableWidget& grid, const QString& title) {
        // Titles are matched exactly in column 0. When no row has the title, the result is -1.
        for (int row = 0; row < grid.rowCount(); ++row) {
            if (grid.item(row, 0)->text() == title) {
                return row;
            }
        }
        return -1;
    }

    // In the open tester: types the phrase and tests it, speaking `spoken` in one voice after another,
    // until the engine heard the phrase or every voice was tried.
    bool testPhrase(TfrmTestVoiceCommand* tester, const QString& phrase, const std::string& spoken) {
        // Cleared first, so the typed phrase does not append to whatever the box held.
        tester->phraseBox()->clear();
        QTest::keyClicks(tester->phraseBox(), phrase);
        for (const char* voice : kVoices) {
            // Test is clicked before the speech is fed, so the tester is already recording when
            // the sound arrives.
            QTest::mouseClick(tester->testButton(), Qt::LeftButton);
            feeder_->sayFile(speech_.rawFile("vc-" + std::string(voice) + "-" + spoken));
            // The Test button coming back enabled marks the end of one attempt. If it does not
            // come back within eight seconds, the method gives up without trying the remaining
            // voices.
            if (!QTest::qWaitFor([&] { return tester->testButton()->isEnabled(); }, 8000)) {
                return false;
            }
            // OK becomes usable only when the engine heard the typed phrase; otherwise the loop
            // tries the next voice.
            if (tester->okButton()->isEnabled()) {
                return true;
            }
        }
        return false;
    }

    // Starts listening from the LISTEN button and checks that the run started and that the two
    // buttons swapped: LISTEN off, HALT on.
    void listen() {
        QTest::mouseClick(button("cmdRecognizeSpeech"), Qt::LeftButton);
        QVERIFY(voice_->recognitionRunning());
        QVERIFY(!button("cmdRecognizeSpeech")->isEnabled());
        QVERIFY(button("cmdHaltRecognition")->isEnabled());
    }

private slots:
    void initTestCase() {
        // Each phrase is generated once per voice. The names match those sayUntil and testPhrase
        // build, so a phrase missing here would leave them with no file to play.
        for (const char* voice : kVoices) {
            for (const char* text : {"walk forward", "turn right", "terminate", "dance now",
                                     "ignore commands", "accept commands", "ignore off", "do it again",
                                     "wave hello", "play script", "spin around"}) {
                speech_.add("vc-" + std::string(voice) + "-" + ReplaceCharWithString(text, ' ', "-"), text,
                            voice);
            }
        }
        // Voice-independent text, long enough for the five-second voice recording in the
        // calibration tests.
        speech_.add("vc-reading",
                    "The quick brown fox jumps over the lazy dog. A robot walks across the room and "
                    "turns to wave at the people watching it.");
        // Played while the robot's noise is recorded in the background-noise step.
        speech_.add("vc-robot-noise-quiet", "synth:4.5:brownnoise vol 0.005");
        // A throw here fails initTestCase, and Qt Test then runs none of the test slots.
        QVERIFY_THROWS_NO_EXCEPTION(speech_.generate(SPEECH_GENERATOR));
    }

    void init() {
        // A fresh host, so files recorded as played by one test are not seen by the next.
        host_ = VoiceTestHost();
        tree_ = std::make_unique<TempTree>();
        // Only these program folders are copied. A test that needs more, such as the audio folder,
        // copies it itself.
        tree_->copyFolders(QUILLON_BIN_DIR, {"codes", "graphics", "help", "sphinx"});
        // The user audio folder must exist before the calibration writes its recordings there.
        forceDirectories(tree_->userPath("audio"));
        // Only a run without any sound server has no pipe to feed.
        if (!qEnvironmentVariableIsSet("QUILLON_TEST_WITHOUT_SOUND")) {
            feeder_ = std::make_unique<SpeechFeeder>();
        }
        tower_ = std::make_unique<EmulatedLegoTower>("/dev/ttyS2");
    }

    void cleanup() {
        // The window is closed first, then the tower, feeder and tree it was built on are
        // destroyed, in reverse order of their creation.
        closeVoiceControl();
        tower_.reset();
        feeder_.reset();
        tree_.reset();
    }

    void withoutSoundDevicesEveryWindowSaysWhatIsMissingAndLetsTheUserGoOn() {
        // Needs a process with no sound server at all, so under the ordinary run this test only
        // skips.
        if (!qEnvironmentVariableIsSet("QUILLON_TEST_WITHOUT_SOUND")) {
            QSKIP("runs alone as voice_control_without_sound_tests, with no sound server");
        }
        // The host plays through a real wave-out player here, so the speaker test meets the
        // missing device instead of the host's list of played files.
        TWaveOutWrapper player;
        host_.player = &player;
        // The audio files are copied in, so only the missing device can stop each test.
        tree_->copyFolders(QUILLON_BIN_DIR, {"audio"});
        open();
        // Gives an empty string when the text starts as expected, otherwise a message naming both.
        // Comparing it with an empty QString makes a failure print that message.
        const auto saysWhy = [](const QString& text, const char* what) {
            return text.startsWith(what) ? QString() : "\"" + text + "\" does not start with " + what;
        };
        QTabWidget* tests = calibration().tests();
        // Test Speakers: nothing can play; Yes and No stay there to answer.
        tests->setTabVisible(1, true);
        tests->setCurrentIndex(1);
        QTest::mouseClick(button("cmdTestSpeakers"), Qt::LeftButton);
        QVERIFY(calibration().soundProblemLabel()->isVisible());
        QCOMPARE(saysWhy(calibration().soundProblemLabel()->text(), "No sound can be played: "), QString());
        // Without sound the user can still answer, so the calibration is not stuck at this tab.
        QVERIFY(button("cmdYes")->isEnabled() && button("cmdNo")->isEnabled());
        // Record my voice: nothing can record; the button stays usable.
        tests->setTabVisible(2, true);
        tests->setCurrentIndex(2);
        QTest::mouseClick(button("cmdRecordMyVoice"), Qt::LeftButton);
        QCOMPARE(saysWhy(calibration().soundProblemLabel()->text(), "No sound can be recorded: "), QString());
        QVERIFY(button("cmdRecordMyVoice")->isEnabled());
        // LISTEN: said in the status bar; LISTEN again, not HALT.
        voice_->mainPages()->setTabVisible(1, true);
        voice_->mainPages()->setCurrentIndex(1);
        QTest::mouseClick(button("cmdRecognizeSpeech"), Qt::LeftButton);
        QCOMPARE(saysWhy(voice_->statusText(0), "No sound can be recorded: "), QString());
        QVERIFY(button("cmdRecognizeSpeech")->isEnabled());
        QVERIFY(!button("cmdHaltRecognition")->isEnabled());
        QVERIFY(!voice_->recognitionRunning());
        // The phrase tester: said in its status; Test again, OK not.
        QString testerStatus;
        bool testUsable = false;
        bool okUsable = true;
        // The answer is registered before anything opens the tester. It runs once the
        // TestVoiceCommand call below opens it modally, records what the window showed, and
        // cancels.
        answerNextModal<TfrmTestVoiceCommand>([&](TfrmTestVoiceCommand* tester) {
            QTest::keyClicks(tester->phraseBox(), "jump high");
            QTest::mouseClick(tester->testButton(), Qt::LeftButton);
            testerStatus = tester->statusLabel()->text();
            testUsable = tester->testButton()->isEnabled();
            okUsable = tester->okButton()->isEnabled();
            tester->reject();
        });
        // A tester that was cancelled leaves TestVoiceCommand with an empty result.
        QCOMPARE(voice_->voiceCommandTester()->TestVoiceCommand("Turn Right", "TURN RIGHT"), std::string());
        QCOMPARE(saysWhy(testerStatus, "No sound can be recorded: "), QString());
        QVERIFY(testUsable && !okUsable);
    }

    void calibrationWalksThroughTheTestsAndKeepsTheThresholds() {
        open();
        // Only the robot test shows at first, and voice control waits for the calibration.
        QTabWidget* tests = calibration().tests();
        QCOMPARE(tests->currentWidget()->objectName(), QString("tabTestRobot"));
        QVERIFY(!tests->isTabVisible(1));
        QVERIFY(!voice_->mainPages()->isTabVisible(1));
        // Before the robot test runs, the page shows its initial instructions.
        QCOMPARE(whatToDoNow(), std::string("tabTestRobot-wtdn-init.rtf"));

        QTest::mouseClick(button("cmdTestRobot"), Qt::LeftButton);
        // The robot test sends one command; the first frame the tower decodes must be the whistle.
        QVERIFY(tower_->waitForFrames(1, 3s));
        QCOMPARE(codes().front(), kWhistle);
        QVERIFY(QTest::qWaitFor([&] { return button("cmdYes")->isEnabled(); }, 3000));
        QCOMPARE(whatToDoNow(), std::string("tabTestRobot-wtdn-result.rtf"));
        QTest::mouseClick(button("cmdYes"), Qt::LeftButton);
        QCOMPARE(tests->currentWidget()->objectName(), QString("tabTestSpeakers"));

        // The speaker test plays its sound through the main window's player.
        tree_->write("audio/robosapien-speaker-test.wav", "RIFF");
        QTest::mouseClick(button("cmdTestSpeakers"), Qt::LeftButton);
        QCOMPARE(host_.played.back(), tree_->path("audio/robosapien-speaker-test.wav"));
        QTest::mouseClick(button("cmdYes"), Qt::LeftButton);

        // Five seconds of the user reading aloud, with the level meter following.
        QCOMPARE(tests->currentWidget()->objectName(), QString("tabTestYourVoice"));
        // The speech is fed before Record is clicked, so the recording starts with the reading
        // already under way.
        const auto reading = SpeechFeeder::readRaw(speech_.rawFile("vc-reading"));
        feeder_->say(reading);
        QTest::mouseClick(button("cmdRecordMyVoice"), Qt::LeftButton);
        // A level above 40 shows the meter follows the voice while recording is in progress.
        QVERIFY(QTest::qWaitFor([&] { return calibration().levelMeter()->level() > 40; }, 5000));
        QVERIFY(QTest::qWaitFor([&] { return !calibration().userVoiceRecording().empty(); }, 10000));
        // At least five seconds, at the 8000 samples a second this check assumes: 5 × 8000 = 40000
        // samples.
        QVERIFY(calibration().userVoiceRecording().size() >= 5 * 8000);
        QVERIFY(fileExists(tree_->userPath("audio/record-your-voice-test.wav")));
        QCOMPARE(whatToDoNow(), std::string("tabTestYourVoice-wtdn-xtrastep-1.rtf"));
        // The user listens to the recording before saying it was fine.
        QVERIFY(!button("cmdYes")->isEnabled());
        QTest::mouseClick(button("cmdPlayMyVoice"), Qt::LeftButton);
        QCOMPARE(host_.played.back(), tree_->userPath("audio/record-your-voice-test.wav"));
        QTest::mouseClick(button("cmdYes"), Qt::LeftButton);

        // The robot's noise: its noisy command goes out and the room is recorded meanwhile.
        QCOMPARE(tests->currentWidget()->objectName(), QString("tabTestBackgroundNoise"));
        QVERIFY(feeder_->waitUntilQuiet(15s)); // the end of the reading is no robot noise
        feeder_->sayFile(speech_.rawFile("vc-robot-noise-quiet"));
        // The noise is fed first, and then the robot's command goes out while the room is
        // recorded.
        QTest::mouseClick(button("cmdRecordRobot"), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return !calibration().backgroundNoiseRecording().empty(); }, 10000));
        // On failure, the message names the page reached and the two measured thresholds.
        QVERIFY2(whatToDoNow() == "tabTestBackgroundNoise-wtdn-success.rtf",
                 qPrintable(QString("%1 after %2 and %3")
                                .arg(QString::fromStdString(whatToDoNow()))
                                .arg(voice_->thresholds().userVoice)
                                .arg(voice_->thresholds().backgroundNoise)));
        QVERIFY(voice_->mainPages()->isTabVisible(1));
        QVERIFY(voice_->findChild<QCheckBox*>("chkTestBackgroundNoise")->isChecked());
        const TVolumeThresholds& thresholds = voice_->thresholds();
        // A success needs the voice at least 9 above the noise. The verdict checks in
        // VoiceVocabularyTest pass 30 against 21 and fail below that margin.
        QVERIFY2(thresholds.userVoice >= thresholds.backgroundNoise + 9,
                 qPrintable(QString("%1 %2").arg(thresholds.userVoice).arg(thresholds.backgroundNoise)));
        TVolumeThresholds stored;
        // Read back from the program's ini file, to show the thresholds were saved and not only
        // kept in memory.
        stored.load(TIniFile(IniFileName("quillon")));
        QVERIFY(stored.saved);
        QCOMPARE(stored.userVoice, thresholds.userVoice);
        QCOMPARE(stored.backgroundNoise, thresholds.backgroundNoise);
        if (qEnvironmentVariableIsSet("QUILLON_SCREENSHOTS")) {
            voice_->grab().save(qEnvironmentVariable("QUILLON_SCREENSHOTS") + "/voice-calibrate.png");
        }
        // The debug panel's hidden test reads the recordings back from their raw files.
        QVERIFY(fileExists(tree_->userPath("audio/robosapien-bulldozer.raw")));
        // click() is used rather than a mouse click, since a button on a hidden panel cannot be
        // reached with the mouse.
        button("cmdTestRecoFromFile")->click();
        QVERIFY(voice_->findChild<QLineEdit*>("txtRecognizedText")->text().startsWith("RecoText: "));

        // Calibrated, voice control listens with the measured thresholds.
        voice_->mainPages()->setCurrentIndex(1);
        // After calibration, recognition runs with the thresholds just measured, and a spoken
        // command must reach the robot.
        listen();
        QVERIFY2(sayUntil("walk forward", [&] { return countOf(kWalkForward) > 0; }),
                 "the robot never walked");
    }

    void aQuietVoiceFailsAndKeepsTheOldThresholds() {
        open();
        // Tabs 2 and 3 are shown by hand to go straight to the voice and noise steps without the
        // earlier tests.
        calibration().tests()->setTabVisible(3, true);
        calibration().tests()->setTabVisible(2, true);
        calibration().tests()->setCurrentIndex(2);
        // The reading is played at a low volume (the second argument), so the voice level comes
        // out too close to the noise.
        feeder_->say(SpeechFeeder::readRaw(speech_.rawFile("vc-reading")), 0.02);
        QTest::mouseClick(button("cmdRecordMyVoice"), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return !calibration().userVoiceRecording().empty(); }, 10000));
        // Without the robot's recording there is nothing to compare with yet.
        QCOMPARE(whatToDoNow(), std::string("tabTestYourVoice-wtdn-xtrastep-1.rtf"));
        calibration().tests()->setCurrentIndex(3);
        QVERIFY(feeder_->waitUntilQuiet(15s));
        // The noise is fed at full volume against the quiet voice, so the comparison fails.
        feeder_->sayFile(speech_.rawFile("vc-robot-noise-quiet"), 1.0);
        QTest::mouseClick(button("cmdRecordRobot"), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return !calibration().backgroundNoiseRecording().empty(); }, 10000));
        QVERIFY2(whatToDoNow() == "tabTestBackgroundNoise-wtdn-failure.rtf",
                 qPrintable(QString("%1 after %2 and %3")
                                .arg(QString::fromStdString(whatToDoNow()))
                                .arg(voice_->thresholds().userVoice)
                                .arg(voice_->thresholds().backgroundNoise)));
        // A failed calibration leaves voice control hidden and saves nothing, so any thresholds
        // stored earlier stay as they were.
        QVERIFY(!voice_->mainPages()->isTabVisible(1));
        TVolumeThresholds stored;
        stored.load(TIniFile(IniFileName("quillon")));
        QVERIFY(!stored.saved);
    }

    void spokenPhrasesDriveTheRobot() {
        open();
        // The engine's vocabulary was built from the copied command files before the window was
        // shown.
        QVERIFY(voice_->sortedPhrases().size() > 20);
        QCOMPARE(voice_->statusText(0), QString("Speech engine updated."));
        listen();

        // A command.
        QVERIFY2(sayUntil("turn right", [&] { return countOf(kTurnRight) > 0; }), "no turn");
        // Results come back with underscores joining the words of a phrase.
        QCOMPARE(QString::fromStdString(voice_->lastRecognizedText()), QString("TURN_RIGHT"));
        // "Again" repeats it.
        const size_t turns = countOf(kTurnRight);
        QVERIFY2(sayUntil("do it again", [&] { return countOf(kTurnRight) > turns; }), "not repeated");

        // Ignored while ignoring, until "accept commands".
        QVERIFY2(sayUntil("ignore commands", [&] { return session_->playThread().getIgnoreStatus(); }),
                 "not ignoring");
        const size_t walks = countOf(kWalkForward);
        // Fed directly rather than through sayUntil, since success here means nothing happens. One
        // voice and a fixed four-second wait are enough to show the command was dropped.
        feeder_->sayFile(speech_.rawFile("vc-en-us-walk-forward"));
        QTest::qWait(4000);
        QCOMPARE(countOf(kWalkForward), walks);
        QVERIFY2(sayUntil("ignore off", [&] { return !session_->playThread().getIgnoreStatus(); }),
                 "still ignoring");

        // A context rebuild while listening: the run goes on, and a new script phrase is heard.
        StringToFile("D0, Burp, 25, 65, 300, 23, start, , , , 3000, \r\n",
                     session_->layout().buildScriptFilespec("ROBOSAPIEN_V1", "dance.rsm"));
        session_->voiceToScript().newMapping("dance now", "dance.rsm");
        // The engine is rebuilt while listening. The checks that follow show the run survived and
        // that the new mapping joined the vocabulary.
        voice_->updateSpeechEngine("test");
        QVERIFY(voice_->recognitionRunning());
        QCOMPARE(voice_->findChild<QListWidget*>("lstMysteryCommands")->count(), 1);
        QVERIFY2(
            sayUntil("dance now",
                     [&] { return session_->playControl().playMode() == TScriptPlayControl::pmPlaying; }),
            "the script did not play");
        QVERIFY(QTest::qWaitFor([&] { return countOf(kBurp) > 0; }, 3000));

        // "Terminate" stops the script and the robot and ends listening.
        QVERIFY2(sayUntil("terminate", [&] { return !voice_->recognitionRunning(); }), "still listening");
        // Terminate also stops the script that was playing.
        QCOMPARE(session_->playControl().playMode(), TScriptPlayControl::pmIdle);
        // Ending the run sends the robot's stop command.
        QVERIFY(QTest::qWaitFor([&] { return countOf(kStop) > 0; }, 3000));
        QVERIFY(button("cmdRecognizeSpeech")->isEnabled());
        if (qEnvironmentVariableIsSet("QUILLON_SCREENSHOTS")) {
            voice_->mainPages()->setTabVisible(1, true);
            voice_->mainPages()->setCurrentIndex(1);
            voice_->commandPages()->setCurrentIndex(1);
            QTest::qWait(100); // the pages just shown lay themselves out
            voice_->grab().save(qEnvironmentVariable("QUILLON_SCREENSHOTS") + "/voice-control.png");
        }
    }

    void aMicrophoneThatFallsSilentEndsTheRunWithAMessage() {
        open();
        TVoiceListener& listener = voice_->listener();
        QString failure;
        // The window's own handling of failed is cut off and replaced by one that only keeps the
        // message, so the test can read it.
        QObject::disconnect(&listener, &TVoiceListener::failed, voice_.get(), nullptr);
        connect(&listener, &TVoiceListener::failed, this,
                [&failure](const QString& message) { failure = message; });
        listen();
        // Sound flows for a while first, so the failure comes from the silence and not from a slow
        // start.
        QTest::qWait(1500);
        QVERIFY(voice_->recognitionRunning());
        feeder_.reset(); // unplugged: nothing reaches the recorder any more
        // The listener notices the silence by itself within eight seconds.
        QVERIFY(QTest::qWaitFor([&] { return !failure.isEmpty(); }, 8000));
        QVERIFY2(failure.contains("has sent no sound"), qPrintable(failure));
        QVERIFY(!voice_->recognitionRunning());
        QVERIFY(button("cmdRecognizeSpeech")->isEnabled());
    }

    void thePleaseWaitWindowKeepsTheProgramAliveAndPassesErrorsOn() {
        // Needs no voice window or sound; it exercises the status window alone.
        TfrmStatusMessage window;
        int ticks = 0;
        QTimer timer;
        // The timer counts event-loop turns, showing whether the interface kept running during the
        // operation.
        connect(&timer, &QTimer::timeout, &timer, [&ticks] { ++ticks; });
        timer.start(20);
        QElapsedTimer clock;
        clock.start();
        qint64 startedAt = -1;
        // The last argument is the delay before the operation starts. With 1 the operation began
        // at least 1000 ms in, as the check below expects.
        window.showStatusMessage(
            "Working on it", "Patience",
            [&] {
                startedAt = clock.elapsed();
                std::this_thread::sleep_for(600ms);
            },
            1);
        // The delay passed first, and the interface went on while the operation worked.
        QVERIFY2(startedAt >= 1000, qPrintable(QString::number(startedAt)));
        // At one tick per 20 ms, 40 ticks need at least 800 ms of running event loop. That covers
        // the one-second delay plus the 600 ms operation, only if events were processed
        // throughout.
        QVERIFY2(ticks >= 40, qPrintable(QString::number(ticks)));
        QCOMPARE(window.windowTitle(), QString("Patience"));
        QCOMPARE(window.messageLabel()->text(), QString("Working on it"));
        QVERIFY(!window.isVisible());
        // An exception from the operation passes through showStatusMessage with its message
        // unchanged, and the window is hidden afterwards.
        QCOMPARE(QString::fromStdString(errorOf([&] {
                     window.showStatusMessage(
                         "", "", [] { throw EQuillonError("(TTest.run) It broke."); }, 0);
                 })),
                 QString("(TTest.run) It broke."));
        QVERIFY(!window.isVisible());
        // An empty operation is refused with an error before anything runs.
        QCOMPARE(
            QString::fromStdString(errorOf([&] { window.showStatusMessage("", "", {}, 0); })),
            QString("(TfrmStatusMessage.showStatusMessage) Delayed operation procedure must not be NULL."));
    }

    void aNewPhraseIsTestedSavedAndThenDrivesTheRobot() {
        open();
        // The path is taken before editing, so the file can be read after the save.
        const std::string codes = session_->commandDatabase().fileName();
        bool accepted = false;
        // The editor's answer registers a nested answer for the tester, so both modals run inside
        // the single editVoiceCommands call below.
        answerNextModal<TfrmVoiceCommandEditor>([&](TfrmVoiceCommandEditor* editor) {
            // The caption names the page shown.
            QCOMPARE(editor->windowTitle(), QString("Voice Command Editor - Basic Commands"));
            QTabWidget* pages = editor->tabs();
            pages->setCurrentIndex(1);
            QCOMPARE(editor->windowTitle(), QString("Voice Command Editor - My Commands"));
            pages->setCurrentIndex(0);
            QCOMPARE(editor->windowTitle(), QString("Voice Command Editor - Basic Commands"));
            QTableWidget& grid = *editor->basicCommands();
            const int row = rowOf(grid, "Turn Right");
            QCOMPARE(grid.item(row, 1)->text(), QString("TURN RIGHT"));
            answerNextModal<TfrmTestVoiceCommand>([&](TfrmTestVoiceCommand* tester) {
                // Stored as tested: upper case, one blank, no punctuation.
                accepted = testPhrase(tester, "spin  around.", "spin-around");
                QCOMPARE(tester->heardLabel()->text(),
                         QString(accepted ? "SPIN_AROUND" : tester->heardLabel()->text()));
                if (qEnvironmentVariableIsSet("QUILLON_SCREENSHOTS")) {
                    tester->grab().save(qEnvironmentVariable("QUILLON_SCREENSHOTS") +
                                        "/voice-command-tester.png");
                }
                accepted ? tester->okButton()->click() : tester->reject();
            });
            // Clicking the title cell of the row opens the tester answered above.
            QTest::mouseClick(grid.viewport(), Qt::LeftButton, {},
                              grid.visualItemRect(grid.item(row, 0)).center());
            // The row is looked up again after the change, rather than reusing the earlier index.
            QCOMPARE(grid.item(rowOf(grid, "Turn Right"), 1)->text(),
                     QString(accepted ? "SPIN AROUND" : "TURN RIGHT"));
            if (qEnvironmentVariableIsSet("QUILLON_SCREENSHOTS")) {
                editor->grab().save(qEnvironmentVariable("QUILLON_SCREENSHOTS") +
                                    "/voice-command-editor.png");
            }
            editor->accept();
        });
        voice_->editVoiceCommands();
        QVERIFY2(accepted, "the engine never heard the new phrase");
        // Saved at once, the previous file kept as the backup.
        QVERIFY(loadStringFromFile(codes).find("SPIN AROUND") != std::string::npos);
        QVERIFY(loadStringFromFile(changeFileExt(codes, ".~txt")).find("TURN RIGHT") != std::string::npos);
        // From now on the new phrase drives the robot.
        voice_->mainPages()->setTabVisible(1, true);
        voice_->mainPages()->setCurrentIndex(1);
        listen();
        // Turn Right now answers to the new phrase, so a turn frame shows it was obeyed.
        QVERIFY2(sayUntil("spin around", [&] { return countOf(kTurnRight) > 0; }),
                 "the new phrase was not obeyed");
    }

    void aPhraseNotHeardIsNotTakenAndRefusalsSayWhy() {
        open();
        const std::string codes = session_->commandDatabase().fileName();
        // Kept to show at the end that none of the refusals wrote to the command file.
        const std::string before = loadStringFromFile(codes);
        QStringList refusals;
        answerNextModal<TfrmTestVoiceCommand>([&](TfrmTestVoiceCommand* tester) {
            const struct {
                const char* phrase;
                const char* reason;
            } cases[] = {
                {"!!! ...", "The voice command you have entered is empty (or contains only punctuation)."},
                {" turn right. ", "The voice command you have entered is the same as the old one."},
                {"go forward",
                 "You are already using that voice command for one of the Robosapien remote control "
                 "functions."},
                {"terminate", "That voice command is reserved for use by Quillon itself."},
                // The command file separates fields with "," and phrases with "|".
                {"hello, robot",
                 "The voice command you have entered contains \",\", which the command file cannot hold."},
                {"left | right", "The voice command you have entered contains \"|\""},
            };
            // A fresh message-box answer is registered before each click. Each refusal must open
            // one box whose text starts with the reason, and must leave OK unusable.
            for (const auto& c : cases) {
                tester->phraseBox()->clear();
                QTest::keyClicks(tester->phraseBox(), c.phrase);
                answerNextModal<QMessageBox>([&refusals](QMessageBox* box) {
                    refusals << box->text();
                    box->accept();
                });
                QTest::mouseClick(tester->testButton(), Qt::LeftButton);
                QVERIFY2(refusals.size() > 0 && refusals.back().startsWith(c.reason), c.phrase);
                QVERIFY(!tester->okButton()->isEnabled());
            }
            // A phrase that sounds much like another: the user is asked before anything is recorded.
            tester->phraseBox()->clear();
            QTest::keyClicks(tester->phraseBox(), "walk forwards");
            QString question;
            // No is answered, so the test must stop before any recording starts.
            answerNextModal<QMessageBox>([&question](QMessageBox* box) {
                question = box->text();
                box->button(QMessageBox::No)->click();
            });
            QTest::mouseClick(tester->testButton(), Qt::LeftButton);
            QVERIFY2(
                question.startsWith("The voice command \"WALK FORWARDS\" sounds much like \"WALK FORWARD\""),
                qPrintable(question));
            // The pronunciation shown for each word comes from the engine's dictionary, in the
            // format this check expects.
            QCOMPARE(tester->pronunciationLabel()->text(),
                     QString("walk: W AO K   forwards: F AO R W ER D Z"));
            QVERIFY2(!tester->listener().recognitionRunning(), "nothing is recorded after No");
            QVERIFY(tester->testButton()->isEnabled());
            // Heard as something else: not taken.
            tester->phraseBox()->clear();
            QTest::keyClicks(tester->phraseBox(), "jump high");
            // The label is cleared as soon as a new phrase is typed, before Test is clicked.
            QVERIFY(tester->pronunciationLabel()->text().isEmpty());
            QTest::mouseClick(tester->testButton(), Qt::LeftButton);
            QCOMPARE(tester->pronunciationLabel()->text(), QString("jump: JH AH M P   high: HH AY"));
            // Another phrase is spoken, so the engine hears something other than the one being
            // tested.
            feeder_->sayFile(speech_.rawFile("vc-en-us-walk-forward"));
            QVERIFY(QTest::qWaitFor([&] { return tester->testButton()->isEnabled(); }, 10000));
            QVERIFY(!tester->okButton()->isEnabled());
            QCOMPARE(tester->instructions()->documentName(), std::string("test-voice-command-3-fail.rtf"));
            // The candidate keeps the tested phrase in result form even though it was not taken.
            QCOMPARE(tester->candidatePhrase(), std::string("JUMP_HIGH"));
            tester->reject();
        });
        QCOMPARE(voice_->voiceCommandTester()->TestVoiceCommand("Turn Right", "TURN RIGHT"), std::string());
        // One refusal for each of the six cases; the similar-phrase question was answered by its
        // own handler and is not counted.
        QCOMPARE(refusals.size(), 6);
        QCOMPARE(loadStringFromFile(codes), before);
    }

    void aSaveThatFailsLosesNothing() {
        open();
        TRobosapienCommands& commands = session_->commandDatabase();
        const std::string codes = commands.fileName();
        const std::string before = loadStringFromFile(codes);
        // The backup cannot be written: a folder stands where it would go.
        forceDirectories(changeFileExt(codes, ".~txt"));
        TfrmVoiceCommandEditor& editor = *voice_->voiceCommandEditor();
        // Reloaded, so the grids reflect the database as it is before the failed save.
        editor.reloadGrids();
        QTableWidget& grid = *editor.basicCommands();
        const int row = rowOf(grid, "Turn Right");
        // The error must mention the backup. After it, the grid, the loaded command and the file
        // on disk must all still hold the old phrase.
        const std::string error = errorOf([&] { editor.applyPhrase(grid, row, "SPIN AROUND"); });
        QVERIFY2(error.find("backup") != std::string::npos, error.c_str());
        QCOMPARE(grid.item(row, 1)->text(), QString("TURN RIGHT"));
        QCOMPARE(commands.getCommandByName("Turn_Right").voiceRecoPhrases,
                 (TDynamicStringArray{"TURN RIGHT"}));
        QCOMPARE(loadStringFromFile(codes), before);
        // The same for a script's phrase.
        StringToFile("", session_->layout().buildScriptFilespec("ROBOSAPIEN_V1", "dance.rsm"));
        session_->voiceToScript().newMapping("dance now", "dance.rsm");
        // The same trick for the script mappings: a folder where their .txt file is written.
        forceDirectories(changeFileExt(session_->voiceToScriptFileName(), ".txt"));
        editor.reloadGrids();
        QTableWidget& mine = *editor.myCommands();
        QCOMPARE(mine.item(0, 1)->text(), QString("DANCE NOW"));
        // errorOf gives "(no error)" when nothing was thrown, so any other text means applyPhrase
        // failed.
        QVERIFY(errorOf([&] { editor.applyPhrase(mine, 0, "BOOGIE"); }) != "(no error)");
        QCOMPARE(mine.item(0, 1)->text(), QString("DANCE NOW"));
        // The old mapping still resolves, and the new phrase was not added.
        QCOMPARE(session_->voiceToScript().findByVoiceCommand("dance now"), std::string("dance.rsm"));
        QCOMPARE(session_->voiceToScript().findByVoiceCommand("boogie"), std::string());
    }

    void anAccuracyChangeAnsweredNoChangesNothing() {
        open();
        const std::string config = loadStringFromFile(tree_->path("sphinx/config-sphinx.txt"));
        // The answer checks the question and declines; answering No must leave both the setting
        // and the config file as they were.
        answerNextModal<QMessageBox>([](QMessageBox* box) {
            QVERIFY(box->text().endsWith("Are you sure you want to change the accuracy to LOW?"));
            box->button(QMessageBox::No)->click();
        });
        voice_->changeEngineAccuracy("LOW");
        // The copied program files start at HIGH accuracy, so declining keeps HIGH.
        QCOMPARE(voice_->accuracySetting(), std::string("HIGH"));
        QCOMPARE(loadStringFromFile(tree_->path("sphinx/config-sphinx.txt")), config);
    }
};

// QTEST_MAIN creates the application object the widgets need and runs every private slot. The moc
// include supplies the meta-object code that Q_OBJECT requires for a class defined in a .cpp file.
QTEST_MAIN(VoiceControlTest)
#include "VoiceControlTest.moc"
