// The Skype link as a caller meets it, with every real part behind it: the call simulator plays the Skype
// client on a private session bus (dbus-run-session) and streams the caller's generated speech over
// loopback TCP; the real speech server recognises it, the playback engine sends the commands, and an
// emulated LEGO tower decodes what would reach the robot. A private PulseAudio server
// (tests/voice/with-pulseaudio) stands for the microphone voice control goes back to after a call.

#include "AppPaths.h"
#include "AudioArrays.h"
#include "EmulatedLegoTower.h"
#include "FileHelpers.h"
#include "GeneratedSpeech.h"
#include "IniFile.h"
#include "LedIndicator.h"
#include "PlatformSkypeServices.h"
#include "QuillonSession.h"
#include "RecoThread.h"
#include "RecordingBus.h"
#include "RobotList.h"
#include "ScriptShop.h"
#include "SharedConstants.h"
#include "SkypeInterface.h"
#include "SkypeLink.h"
#include "SpeechFeeder.h"
#include "TempTree.h"
#include "VoiceControl.h"
#include "VoiceControlHost.h"
#include "VoiceControlRig.h"
#include "WaveStuff.h"
#include "WorkshopHost.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTextEdit>
#include <QtTest>

using namespace quillon;
using namespace quillon::testbed;
using namespace std::chrono_literals;

namespace {

constexpr uint32_t kWalkForward = 134;
constexpr uint32_t kTurnRight = 128;

} // namespace

class SkypeLinkEndToEndTest : public QObject, private VoiceControlRig {
    Q_OBJECT

private:
    GeneratedSpeech speech_{QUILLON_SPEECH_FOLDER};
    std::unique_ptr<TempTree> tree_;
    std::unique_ptr<SpeechFeeder> feeder_;
    std::unique_ptr<EmulatedLegoTower> tower_;
    std::unique_ptr<TfrmSkypeInterface> skype_;
    std::unique_ptr<QProcess> simulator_;
    QStringList simulatorLines_;

    // The program as the main window's "Skype Link" builds it: voice control started for the link, then
    // the link's window.
    void open(const std::string& approvedUser) {
        TIniFile(IniFileName("quillon"))
            .writeString(SECTION_SKYPE, TfrmSkypeInterface::kApprovedUserKey, approvedUser);
        openVoiceControl();
        if (QTest::currentTestFailed()) {
            return;
        }
        skype_ = std::make_unique<TfrmSkypeInterface>(
            *session_, session_->assembleCallerInput(platformSkypeServices()), *voice_, host_);
        voice_->setStartedForSkypeLink(true);
        showVoiceControl();
        if (QTest::currentTestFailed()) {
            return;
        }
        skype_->show();
        QVERIFY(QTest::qWaitFor([&] { return skype_->startedUp(); }, 30000));
        QVERIFY(session_->reducedVocabulary());
        QVERIFY(skype_->audioPort() > 0);
    }

    void startSimulator(QStringList arguments) {
        simulator_ = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove("LD_PRELOAD");
        simulator_->setProcessEnvironment(environment);
        simulator_->setProcessChannelMode(QProcess::MergedChannels);
        connect(simulator_.get(), &QProcess::readyReadStandardOutput, this, [this] {
            while (simulator_->canReadLine()) {
                const QString line = QString::fromUtf8(simulator_->readLine()).trimmed();
                simulatorLines_ << line;
                qDebug("callsim: %s", qPrintable(line.left(300)));
            }
        });
        arguments << "--stdin";
        simulator_->start(QUILLON_BIN_DIR "/quillon-callsim", arguments);
        QVERIFY(simulator_->waitForStarted(5000));
    }
    void tellSimulator(const QString& command) { simulator_->write((command + "\n").toUtf8()); }
    bool simulatorSaid(const QString& pattern) const {
        return !simulatorLines_.filter(QRegularExpression(pattern)).isEmpty();
    }
    bool waitForSimulator(const QString& pattern, int timeoutMs) {
        return QTest::qWaitFor([&] { return simulatorSaid(pattern); }, timeoutMs);
    }
    bool logHas(const QString& text) const { return skype_->log()->toPlainText().contains(text); }
    // The main tab's account of what happened, in the user's words.
    bool activityHas(const QString& text) const {
        for (int row = 0; row < skype_->activity()->count(); ++row) {
            if (skype_->activity()->item(row)->text().contains(text)) {
                return true;
            }
        }
        return false;
    }

    // A generated utterance as a wave file the simulator speaks.
    QString wave(const std::string& name) {
        const std::string path = tree_->userPath(name + ".wav");
        if (!fileExists(path)) {
            writeWaveFile(path, SpeechFeeder::readRaw(speech_.rawFile(name)), 8000);
        }
        return QString::fromStdString(path);
    }
    static std::string utterance(const char* voice, const char* text) {
        return "sk-" + std::string(voice) + "-" + ReplaceCharWithString(text, ' ', "-");
    }

    size_t countOf(uint32_t code) const {
        size_t count = 0;
        for (const auto& frame : tower_->frames()) {
            count += frame.code == code ? 1 : 0;
        }
        return count;
    }

    // The caller calls, is answered and calibrated; voice control then hears the call.
    void callUntilRecognitionRuns() {
        startSimulator({"--caller", "friend", "--voice", wave("sk-reading"), "--record",
                        QString::fromStdString(tree_->userPath("call.wav")), "--verbose"});
        QVERIFY2(waitForSimulator("^call 1218: answered$", 30000), qPrintable(simulatorLines_.join('\n')));
        QVERIFY(QTest::qWaitFor([&] { return skype_->link().callInProgress(); }, 5000));
        QCOMPARE(skype_->link().callerHandle(), std::string("friend"));
        QVERIFY2(waitForSimulator("^chat to friend: \"Welcome to the Quillon remote control system!", 60000),
                 qPrintable(skype_->log()->toPlainText()));
        // After the welcome come the calibration prompts, about eight seconds of them: the bound leaves room
        // for a loaded machine.
        QVERIFY(QTest::qWaitFor([&] { return skype_->skypeCallAudio().videoSendStarted(); }, 30000));
        QVERIFY(voice_->recognitionRunning());
        QVERIFY(!voice_->listener().listening()); // the microphone stays closed during the call
        // Voice control shows the run the link started as its own: the user can halt it there.
        QVERIFY(voice_->findChild<QPushButton*>("cmdHaltRecognition")->isEnabled());
        QVERIFY(!voice_->findChild<QPushButton*>("cmdRecognizeSpeech")->isEnabled());
    }

    // The caller says the text, in one voice after another, until done() holds.
    bool callerSaysUntil(const char* text, const std::function<bool()>& done) {
        for (const char* voice : kVoices) {
            tellSimulator("say " + wave(utterance(voice, text)));
            if (QTest::qWaitFor(done, 8000)) {
                return true;
            }
            qWarning("\"%s\" in %s was heard as \"%s\"", text, voice, voice_->lastRecognizedText().c_str());
        }
        return false;
    }

    // Where the prompt begins in the recording; -1 when it is not there whole. The next prompt may cut off a
    // little of its trailing silence (0.2 s): the bus does not keep time to the sample.
    static long findPrompt(const TDynamicSmallIntArray& recording, TDynamicSmallIntArray prompt) {
        prompt.resize(prompt.size() - std::min<size_t>(prompt.size(), 1600));
        if (prompt.size() < 64 || recording.size() < prompt.size()) {
            return -1;
        }
        for (size_t at = 0; at + prompt.size() <= recording.size(); ++at) {
            if (std::equal(prompt.begin(), prompt.begin() + 64, recording.begin() + static_cast<long>(at)) &&
                std::equal(prompt.begin(), prompt.end(), recording.begin() + static_cast<long>(at))) {
                return static_cast<long>(at);
            }
        }
        return -1;
    }

private slots:
    void initTestCase() {
        speech_.add("sk-reading",
                    "The quick brown fox jumps over the lazy dog. A robot walks across the room.",
                    "flite:kal16");
        for (const char* voice : kVoices) {
            for (const char* text : {"walk forward", "display command list", "turn right"}) {
                speech_.add(utterance(voice, text), text, voice);
            }
        }
        QVERIFY_THROWS_NO_EXCEPTION(speech_.generate(SPEECH_GENERATOR));
    }

    void init() {
        host_ = VoiceTestHost();
        simulatorLines_.clear();
        tree_ = std::make_unique<TempTree>();
        tree_->copyFolders(QUILLON_BIN_DIR, {"codes", "graphics", "help", "sphinx", "audio"});
        feeder_ = std::make_unique<SpeechFeeder>();
        tower_ = std::make_unique<EmulatedLegoTower>("/dev/ttyS2");
    }

    void cleanup() {
        if (simulator_) {
            simulator_->disconnect(this);
            simulator_->terminate();
            simulator_->waitForFinished(5000);
            simulator_.reset();
        }
        skype_.reset();
        closeVoiceControl();
        tower_.reset();
        feeder_.reset();
        tree_.reset();
    }

    void theApprovedCallerDrivesTheRobotByVoice() {
        open("friend");
        callUntilRecognitionRuns();
        if (QTest::currentTestFailed()) {
            return;
        }
        QVERIFY(!skype_->findChild<QLineEdit*>("txtUserVoiceThreshold")->text().isEmpty());

        QVERIFY2(callerSaysUntil("walk forward", [&] { return countOf(kWalkForward) > 0; }),
                 "the robot never walked");
        QVERIFY(waitForSimulator("^chat to friend: \"RECOGNIZED TEXT: \\\\r\\\\nWALK_FORWARD\"$", 5000));
        for (const char* line :
             {"Connected to Skype: waiting for calls.", "Answering the call from friend.",
              "Listening to friend's commands.", "Heard \"WALK_FORWARD\": command Walk_Forward."}) {
            QVERIFY2(activityHas(line), line);
        }
        // The commands a caller may say, on request.
        QVERIFY2(
            callerSaysUntil("display command list",
                            [&] { return simulatorSaid("^chat to friend: \".*WALK_FORWARD\\\\r\\\\n"); }),
            "no command list");
        const QString list = simulatorLines_.filter(QRegularExpression("WALK_FORWARD\\\\r\\\\n")).last();
        QVERIFY(list.contains("DISPLAY_COMMAND_LIST"));
        QVERIFY(!list.contains("TERMINATE"));
        QVERIFY(!list.contains("TILT_RIGHT")); // not an essential command
        QVERIFY(skype_->activeCommandList()->toPlainText().contains("WALK_FORWARD"));
        QVERIFY(activityHas("Heard \"DISPLAY_COMMAND_LIST\": the command list went to the caller's chat."));
        // A group's title and its activation phrase are one phrase in the list.
        QVERIFY(list.contains("SOUNDS") && !list.contains("Sounds"));
        if (qEnvironmentVariableIsSet("QUILLON_SCREENSHOTS")) {
            for (int page = 0; page < skype_->pages()->count(); ++page) {
                skype_->pages()->setCurrentIndex(page);
                skype_->grab().save(qEnvironmentVariable("QUILLON_SCREENSHOTS") +
                                    QString("/skype-link-%1.png").arg(page));
            }
            skype_->pages()->setCurrentIndex(0);
        }

        // The caller hangs up: the call ends here too, and the next one may come.
        tellSimulator("hangup");
        QVERIFY(QTest::qWaitFor([&] { return skype_->link().currentCallID() == -1; }, 5000));
        QVERIFY(!voice_->recognitionRunning());
        QVERIFY(!skype_->skypeCallAudio().videoSendStarted());
        QVERIFY(!skype_->led()->lit() || QTest::qWaitFor([&] { return !skype_->led()->lit(); }, 1000));
        QVERIFY(waitForSimulator("^recorded ", 5000));
        QVERIFY(activityHas("The call with friend has ended."));

        // What the caller heard: the welcome prompt, whole, about a second after the answer.
        TWaveFile recording;
        TWaveFile welcome;
        std::string error;
        QVERIFY2(recording.LoadWaveFile(tree_->userPath("call.wav"), error), error.c_str());
        QVERIFY2(welcome.LoadWaveFile(audioFolder() + TSkypeLink::kWelcomePrompt, error), error.c_str());
        const long at = findPrompt(recording.samplesAsSmallInts(), welcome.samplesAsSmallInts());
        QVERIFY2(at >= 8000 && at < 3 * 16000, qPrintable(QString::number(at)));
    }

    void anotherCallerIsNeitherAnsweredNorHungUpOn() {
        open("friend");
        if (QTest::currentTestFailed()) {
            return;
        }
        startSimulator({"--caller", "mallory", "--ring-for", "4000", "--verbose"});
        QVERIFY2(waitForSimulator("^call 1218 from mallory: ringing$", 30000),
                 qPrintable(simulatorLines_.join('\n')));
        QVERIFY(QTest::qWaitFor([&] { return skype_->link().currentCallID() == 1218; }, 5000));
        QVERIFY(waitForSimulator("^call 1218: missed$", 10000));
        QVERIFY(!simulatorSaid("^<< (SET|ALTER) CALL"));
        QVERIFY(simulatorSaid("^<< GET CALL 1218 PARTNER_HANDLE$"));
        QVERIFY(QTest::qWaitFor([&] { return skype_->link().currentCallID() == -1; }, 5000));
        QVERIFY(!skype_->link().callInProgress());
        QVERIFY(activityHas("A call from mallory was not answered: only friend may call."));
    }

    void aRefusedOrUndecidedAttachLeavesTheLinkUnattached() {
        open("friend");
        if (QTest::currentTestFailed()) {
            return;
        }
        struct Case {
            QString answer;
            QString logLine;
            QString activity;
        };
        const std::vector<Case> cases = {
            {"refused", "!!! Connection refused", "Skype refused Quillon"},
            {"pending", "!!! Pending authorization", "Waiting for Skype: allow Quillon"},
            {"offline", "!!! Skype API not available",
             "Skype is not running, or nobody is logged in to it."}};
        for (const auto& [answer, logLine, activity] : cases) {
            skype_->log()->clear();
            startSimulator({"--attach", answer});
            QVERIFY2(QTest::qWaitFor([&, line = logLine] { return logHas(line); }, 10000),
                     qPrintable(skype_->log()->toPlainText()));
            QVERIFY2(activityHas(activity), qPrintable(activity));
            QTest::qWait(1500);
            QVERIFY(!skype_->transport().attached());
            QVERIFY(!simulatorSaid("ringing"));
            simulator_->terminate();
            QVERIFY(simulator_->waitForFinished(5000));
        }
    }

    void theClientVanishingMidCallEndsItAndVoiceControlHearsTheMicrophoneAgain() {
        open("friend");
        callUntilRecognitionRuns();
        if (QTest::currentTestFailed()) {
            return;
        }
        simulator_->disconnect(this);
        simulator_->kill();
        QVERIFY(simulator_->waitForFinished(5000));
        QVERIFY(QTest::qWaitFor([&] { return skype_->link().currentCallID() == -1; }, 10000));
        QVERIFY(logHas("!!! Skype API not available"));
        QVERIFY(!skype_->transport().attached());
        QVERIFY(!skype_->skypeCallAudio().videoSendStarted());
        QVERIFY(!skype_->skypeCallAudio().callConnected());
        QVERIFY(!voice_->recognitionRunning());

        // The user at the computer listens again: the microphone is heard.
        voice_->startRecognition();
        QVERIFY(voice_->listener().listening());
        bool turned = false;
        for (const char* voice : kVoices) {
            feeder_->sayFile(speech_.rawFile(utterance(voice, "turn right")));
            if (QTest::qWaitFor([&] { return countOf(kTurnRight) > 0; }, 6000)) {
                turned = true;
                break;
            }
        }
        QVERIFY2(turned, "the robot did not hear the microphone");
    }
};

QTEST_MAIN(SkypeLinkEndToEndTest)
#include "SkypeLinkEndToEndTest.moc"
