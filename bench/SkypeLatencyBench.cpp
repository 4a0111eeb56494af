// End of a caller's speech to infrared, over the Skype link: the call simulator streams generated speech
// as the caller's voice over loopback TCP in real time; the link's audio server and queue, the recognition
// thread and the real speech server, voice control's router, the playback engine, the LEGO tower's sender
// and an emulated tower that decodes what would reach the robot. For each utterance: the time from the
// caller's last speech sample (as the simulator streamed it) to the first pulse of the first frame after
// it, and whether the phrase's own command arrived.
// Run: tests/voice/with-pulseaudio dbus-run-session -- build/with-emulated-devices
//      build/bin/skype_latency_bench [--voices N]

#include "AppPaths.h"
#include "AudioArrays.h"
#include "EmulatedLegoTower.h"
#include "GeneratedSpeech.h"
#include "IniFile.h"
#include "LatencyReport.h"
#include "PlatformSkypeServices.h"
#include "QuillonSession.h"
#include "RecoThread.h"
#include "RecordingBus.h"
#include "RobotList.h"
#include "SharedConstants.h"
#include "SkypeInterface.h"
#include "SkypeLink.h"
#include "SpeechFeeder.h"
#include "TempTree.h"
#include "VoiceControl.h"
#include "VoiceControlHost.h"
#include "WaveRecord.h"
#include "WaveStuff.h"

#include <QApplication>
#include <QProcess>
#include <QRegularExpression>

#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>

using namespace quillon;
using namespace quillon::testbed;
using namespace quillon::bench;
using Clock = std::chrono::steady_clock;

namespace {

// Pairs a spoken phrase with the code that the emulated tower should decode when its command is
// sent.
struct Phrase {
    const char* text;
    uint32_t code; // the LEGO tower code of its command
};

// Essential commands (a caller hears only those).
constexpr Phrase kPhrases[] = {
    {"walk forward", 134}, {"walk backward", 135}, {"turn right", 128}, {"turn left", 136},
    {"right arm up", 129}, {"left arm up", 137},   {"burp", 194},       {"whistle", 202},
    {"roar", 206},         {"high five", 196},     {"stop", 142},
};
// Voices in the generator's "engine:voice" form; --voices uses the first N of them.
const char* const kVoices[] = {"flite:kal16", "flite:awb", "festival:kal_diphone", "festival:ked_diphone",
                               "flite:slt"};

// A minimal host for voice control: it only records that the voice control system reported ready,
// and every other callback does nothing.
struct Host : TVoiceControlHost {
    bool isShuttingDown() const override { return false; }
    void showMainScreen() override {}
    void playWaveFile(const std::string&) override {}
    std::string scriptStartBlock() const override { return {}; }
    void voiceControlSystemReady() override { ready = true; }
    bool ready = false;
};

// Pumps Qt events in slices of up to 5 ms until the predicate holds or the timeout passes, then
// returns the predicate's last value. With a predicate that is always false it works as a wait
// that keeps events flowing.
bool processUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto end = Clock::now() + timeout;
    while (!done() && Clock::now() < end) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return done();
}

// The index is floor(share * n), clamped to the last element; with 33 values, 0.9 picks index 29
// and 0.5 picks index 16. An empty list gives 0.
double percentile(std::vector<double> values, double share) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0
                          : values[std::min(values.size() - 1, static_cast<size_t>(share * values.size()))];
}

} // namespace

int main(int argc, char** argv) {
    int voices = 3;
    // Arguments are read in pairs, and an unmatched trailing argument is ignored. atoi gives 0 for
    // a non-number, which the clamp raises to 1; the upper bound is the number of voices, 5.
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--voices") == 0) {
            voices = std::clamp(std::atoi(argv[i + 1]), 1, static_cast<int>(std::size(kVoices)));
        }
    }
    // Uses the offscreen platform unless one is set, so the widgets can be created without a
    // display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    // The corpus holds a reading passage, which is the simulator's opening voice, and one clip for
    // each voice and phrase pair; generate produces them all.
    GeneratedSpeech speech(QUILLON_BINARY_DIR "/speech-corpus/skype-latency");
    speech.add("reading", "The quick brown fox jumps over the lazy dog. A robot walks across the room.",
               "flite:kal16");
    for (int v = 0; v < voices; ++v) {
        for (const Phrase& phrase : kPhrases) {
            speech.add(std::string("lat-") + kVoices[v] + "-" + phrase.text, phrase.text, kVoices[v]);
        }
    }
    speech.generate(QUILLON_SPEECH_GENERATOR);

    TempTree tree;
    tree.copyFolders(QUILLON_BIN_DIR, {"codes", "graphics", "help", "sphinx", "audio"});
    // Writes a generated clip as an 8000 Hz WAV file in the temporary tree and returns its path
    // for the simulator.
    const auto wave = [&](const std::string& name) {
        const std::string path = tree.path(name + ".wav");
        writeWaveFile(path, SpeechFeeder::readRaw(speech.rawFile(name)), 8000);
        return QString::fromStdString(path);
    };
    // Written before the interfaces are built; "friend" matches the caller name passed to the
    // simulator below.
    TIniFile(IniFileName("quillon"))
        .writeString(SECTION_SKYPE, TfrmSkypeInterface::kApprovedUserKey, "friend");
    // The emulated tower records each decoded frame with its code and arrival time; frames() is
    // read below.
    EmulatedLegoTower tower("/dev/ttyS2");
    const TRobotList robots;
    TRecordingBus bus;
    TQuillonSession session(robots, "ROBOSAPIEN_V1", {"-NOUSB"}, &bus, 4242);
    session.startPlayThread();
    session.startRecoThread();
    // Waits up to 60 s for the speech engine and exits with status 1, printing the reason, if it
    // is not ready.
    if (!session.recoThread().waitForReady(std::chrono::seconds(60))) {
        std::fprintf(stderr, "the speech engine did not start: %s\n", session.recoThread().failure().c_str());
        return 1;
    }
    Host host;
    TfrmVoiceControl voiceControl(session, session.assembleVoiceInput(std::make_unique<TfrmWaveRecord>(), {}),
                                  host);
    TfrmSkypeInterface skype(session, session.assembleCallerInput(platformSkypeServices()), voiceControl,
                             host);
    voiceControl.setStartedForSkypeLink(true);
    voiceControl.show();
    // Waits up to 30 s each, first for voice control and its ready callback, then for the Skype
    // interface.
    processUntil([&] { return voiceControl.startedUp() && host.ready; }, std::chrono::seconds(30));
    skype.show();
    processUntil([&] { return skype.startedUp(); }, std::chrono::seconds(30));

    QProcess simulator;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Keeps this process's preload setting out of the simulator's environment.
    environment.remove("LD_PRELOAD");
    simulator.setProcessEnvironment(environment);
    QStringList lines;
    // Collects each complete output line, trimmed; a partial line stays buffered until a later
    // signal completes it.
    QObject::connect(&simulator, &QProcess::readyReadStandardOutput, [&] {
        while (simulator.canReadLine()) {
            lines << QString::fromUtf8(simulator.readLine()).trimmed();
        }
    });
    simulator.start(QUILLON_BIN_DIR "/quillon-callsim",
                    {"--caller", "friend", "--voice", wave("reading"), "--stdin"});
    const auto said = [&](const QString& pattern) {
        return !lines.filter(QRegularExpression(pattern)).isEmpty();
    };
    // The call must reach the welcome chat message within 90 s and start sending video within 10
    // s; otherwise everything the simulator printed is shown and the program exits with status 1.
    if (!processUntil([&] { return said("^chat to friend: \"Welcome"); }, std::chrono::seconds(90)) ||
        !processUntil([&] { return skype.skypeCallAudio().videoSendStarted(); }, std::chrono::seconds(10))) {
        std::fprintf(stderr, "the call did not get to recognition:\n%s\n", qPrintable(lines.join('\n')));
        return 1;
    }
    // A 1.5 s pause that keeps processing events before the first utterance.
    processUntil([] { return false; }, std::chrono::milliseconds(1500));

    std::vector<double> latencies;
    int right = 0;
    int total = 0;
    for (int v = 0; v < voices; ++v) {
        for (const Phrase& phrase : kPhrases) {
            const std::string name = std::string("lat-") + kVoices[v] + "-" + phrase.text;
            const QString file = wave(name);
            // Frames and lines seen so far mark where this utterance's own frames and output lines
            // begin.
            const size_t before = tower.frames().size();
            const qsizetype seen = lines.size();
            simulator.write(("say " + file + "\n").toUtf8());
            // When the utterance's first sample was due on the caller's side, then its last speech sample.
            qint64 startNs = -1;
            processUntil(
                [&] {
                    // Scans only the new lines for the simulator's report of when this file
                    // started playing.
                    for (qsizetype i = seen; i < lines.size() && startNs < 0; ++i) {
                        const auto match =
                            QRegularExpression("^caller: speaking " + QRegularExpression::escape(file) +
                                               " from (\\d+)$")
                                .match(lines[i]);
                        if (match.hasMatch()) {
                            // The figure is used as a steady_clock time in nanoseconds, so it has
                            // to come from the same clock as this process.
                            startNs = match.captured(1).toLongLong();
                        }
                    }
                    return startNs >= 0;
                },
                std::chrono::seconds(5));
            // The offset is the clip's speech-end sample at 8000 samples per second; 12 000
            // samples put the end 1.5 s after the start.
            const auto speechEnd =
                Clock::time_point(std::chrono::nanoseconds(startNs)) +
                std::chrono::nanoseconds(int64_t(speech.speechEnd(name)) * 1'000'000'000 / 8000);
            // Waits until the speech has ended and at least one new frame has arrived, up to 10 s.
            processUntil([&] { return Clock::now() > speechEnd && tower.frames().size() > before; },
                         std::chrono::seconds(10));
            // Let the frame of the phrase's command arrive after a stop that may go first, and the caller
            // finish.
            processUntil([&] { return said("^caller: spoke " + QRegularExpression::escape(file) + "$"); },
                         std::chrono::seconds(10));
            // Gives frames that arrive after the first one another 0.8 s.
            processUntil([] { return false; }, std::chrono::milliseconds(800));
            const auto frames = tower.frames();
            ++total;
            bool found = false;
            // The phrase counts as heard if any new frame carries its code, even when the first
            // new frame is a different command such as a stop.
            for (size_t i = before; i < frames.size(); ++i) {
                found = found || frames[i].code == phrase.code;
            }
            if (frames.size() > before && startNs >= 0) {
                // Measured to the first new frame, whatever its code. This is skipped if the start
                // was never reported, and it is negative if that frame came before the speech
                // ended.
                latencies.push_back(ms(frames[before].time - speechEnd));
            }
            right += found ? 1 : 0;
            const std::string heard = voiceControl.lastRecognizedText();
            std::printf("%-34s heard %-22s %s\n", name.c_str(), heard.empty() ? "(nothing)" : heard.c_str(),
                        found ? "ok" : "MISSED");
        }
    }
    // Ends the call and the simulator, then waits up to 5 s for it to exit.
    simulator.write("hangup\nquit\n");
    simulator.waitForFinished(5000);
    std::printf("\n%d utterances through the call simulator, %d voices\n", total, voices);
    std::printf("end-to-end accuracy: %d of %d (%.1f %%)\n", right, total,
                100.0 * right / std::max(1, total));
    report("caller's end of speech -> first infrared frame", latencies);
    // Adds the 90th percentile next to the median; the median uses the same index, n/2, as report.
    std::printf("%-44s median %8.1f ms   p90 %8.1f ms\n", "", percentile(latencies, 0.5),
                percentile(latencies, 0.9));
    return 0;
}
