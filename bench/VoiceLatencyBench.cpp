// End of speech to infrared on the whole voice control road: generated speech spoken into a private
// PulseAudio server (as a microphone would, in real time), Qt Multimedia's recorder, the recognition
// thread and the real speech server, the session's voice input with its phrase router, the playback engine,
// the LEGO tower's sender, and an emulated tower that decodes what would reach the robot. For each utterance:
// the time from the last speech sample to the first pulse of the first frame that follows, and whether the
// phrase's own command arrived. Run: tests/voice/with-pulseaudio build/with-emulated-devices
// build/bin/voice_latency_bench
//      [--silence MS] [--voices N]

#include "AppPaths.h"
#include "EmulatedLegoTower.h"
#include "GeneratedSpeech.h"
#include "LatencyReport.h"
#include "QuillonSession.h"
#include "RecoThread.h"
#include "RecordingBus.h"
#include "RobotList.h"
#include "SpeechFeeder.h"
#include "TempTree.h"
#include "VoiceInput.h"
#include "VoiceListener.h"
#include "VoiceVocabulary.h"
#include "WaveRecord.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

using namespace quillon;
using namespace quillon::testbed;
using namespace quillon::bench;
using Clock = std::chrono::steady_clock;

namespace {

struct Phrase {
    const char* text;
    uint32_t code; // the LEGO tower code of its command
};

// Robot commands that answer at once (interruptible), so no stop goes out before them.
constexpr Phrase kPhrases[] = {
    {"walk forward", 134}, {"walk backward", 135}, {"turn right", 128}, {"turn left", 136},
    {"right arm up", 129}, {"left arm up", 137},   {"burp", 194},       {"whistle", 202},
    {"roar", 206},         {"high five", 196},     {"bulldozer", 198},  {"stop", 142},
};
const char* const kVoices[] = {"flite:kal16",          "flite:awb", "festival:kal_diphone",
                               "festival:ked_diphone", "flite:slt", "en-us"};

// Keeps the last phrase the voice input acted on.
struct HeardPhrases : TVoiceInputObserver {
    void phraseActedOn(const std::string& text, const std::string&, const TVoiceAction&) override {
        last = text;
    }
    void phraseFailed(const std::string& text, const std::string&, std::exception_ptr) override {
        last = text;
    }
    std::string last;
};

bool processUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto end = Clock::now() + timeout;
    while (!done() && Clock::now() < end) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return done();
}

double percentile(std::vector<double> values, double share) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0
                          : values[std::min(values.size() - 1, static_cast<size_t>(share * values.size()))];
}

} // namespace

int main(int argc, char** argv) {
    int silenceMs = 300;
    int voices = 5;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--silence") == 0) {
            silenceMs = std::atoi(argv[i + 1]);
        } else if (std::strcmp(argv[i], "--voices") == 0) {
            voices = std::clamp(std::atoi(argv[i + 1]), 1, static_cast<int>(std::size(kVoices)));
        }
    }
    QCoreApplication application(argc, argv);
    GeneratedSpeech speech(QUILLON_BINARY_DIR "/speech-corpus/latency");
    for (int v = 0; v < voices; ++v) {
        for (const Phrase& phrase : kPhrases) {
            speech.add(std::string("lat-") + kVoices[v] + "-" + phrase.text, phrase.text, kVoices[v]);
        }
    }
    speech.generate(QUILLON_SPEECH_GENERATOR);

    TempTree tree;
    tree.copyFolders(QUILLON_BIN_DIR, {"codes", "graphics", "sphinx"});
    EmulatedLegoTower tower("/dev/ttyS2");
    SpeechFeeder feeder;
    const TRobotList robots;
    TRecordingBus bus;
    TQuillonSession session(robots, "ROBOSAPIEN_V1", {"-NOUSB"}, &bus, 4242);
    session.startPlayThread();
    session.startRecoThread();
    if (!session.recoThread().waitForReady(std::chrono::seconds(60))) {
        std::fprintf(stderr, "the speech engine did not start: %s\n", session.recoThread().failure().c_str());
        return 1;
    }
    const TVoiceVocabulary vocabulary(session.commandDatabase(), session.voiceToScript());
    session.recoThread().getSetContext_SyncCall().doSetContext_ext(speechFolder() + "phonalyx-ctx",
                                                                   vocabulary.contextPhrases(false, {}));
    // The session's voice input, as the program assembles it.
    TVoiceInput& input = session.assembleVoiceInput(std::make_unique<TfrmWaveRecord>(), {});
    input.listener().setSilenceIntervals(silenceMs, 2 * silenceMs);
    HeardPhrases heardPhrases;
    input.addObserver(&heardPhrases);
    std::string& heard = heardPhrases.last;
    input.startRecognition();
    processUntil([] { return false; }, std::chrono::milliseconds(1500));

    std::vector<double> latencies;
    int right = 0;
    int total = 0;
    for (int v = 0; v < voices; ++v) {
        for (const Phrase& phrase : kPhrases) {
            const std::string name = std::string("lat-") + kVoices[v] + "-" + phrase.text;
            const size_t before = tower.frames().size();
            heard.clear();
            feeder.sayFile(speech.rawFile(name));
            Clock::time_point speechEnd;
            processUntil(
                [&] { return feeder.played(static_cast<size_t>(speech.speechEnd(name)), speechEnd); },
                std::chrono::seconds(10));
            processUntil([&] { return tower.frames().size() > before; }, std::chrono::seconds(3));
            // Let the frame of the phrase's command arrive after a stop that may go first.
            processUntil([] { return false; }, std::chrono::milliseconds(1200));
            const auto frames = tower.frames();
            ++total;
            bool found = false;
            for (size_t i = before; i < frames.size(); ++i) {
                found = found || frames[i].code == phrase.code;
            }
            if (frames.size() > before) {
                latencies.push_back(ms(frames[before].time - speechEnd));
            }
            right += found ? 1 : 0;
            std::printf("%-28s heard %-22s %s\n", name.c_str(), heard.empty() ? "(nothing)" : heard.c_str(),
                        found ? "ok" : "MISSED");
        }
    }
    input.stopListening();
    input.removeObserver(&heardPhrases);
    std::printf("\nsilence interval %d ms, %d utterances, %d voices\n", silenceMs, total, voices);
    std::printf("end-to-end accuracy: %d of %d (%.1f %%)\n", right, total,
                100.0 * right / std::max(1, total));
    report("end of speech -> first infrared frame", latencies);
    std::printf("%-44s median %8.1f ms   p90 %8.1f ms\n", "", percentile(latencies, 0.5),
                percentile(latencies, 0.9));
    return 0;
}
