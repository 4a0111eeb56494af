// quillonctl's voice commands with the real speech server: "recognise" on wave files, and "listen" on
// the private PulseAudio server of tests/voice/with-pulseaudio, sending to an emulated LEGO tower.

#include "AppPaths.h"
#include "CtlRun.h"
#include "EmulatedLegoTower.h"
#include "GeneratedSpeech.h"
#include "SpeechFeeder.h"
#include "TempTree.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>

using namespace quillon;
using namespace quillon::testbed;
using namespace std::chrono_literals;

namespace {

// Voices built from recorded speech first, as a microphone hears people, then a formant voice.
const char* const kVoices[] = {"flite:kal16", "festival:kal_diphone", "flite:awb", "en-us"};

std::string utterance(const std::string& voice, const std::string& text) {
    return "ctl-" + voice + "-" + text;
}

GeneratedSpeech& speech() {
    static GeneratedSpeech made = [] {
        GeneratedSpeech speech(QUILLON_SPEECH_FOLDER);
        for (const char* voice : kVoices) {
            for (const char* text : {"walk forward", "terminate"}) {
                speech.add(utterance(voice, text), text, voice);
            }
        }
        speech.add("ctl-noise", "synth:1.5:pinknoise vol 0.2");
        speech.generate(SPEECH_GENERATOR);
        return speech;
    }();
    return made;
}

// A sound file of the utterance at the given rate, made with sox.
std::string waveFile(const std::string& folder, const std::string& name, int rate) {
    const std::string file = folder + "/" + name + "-" + std::to_string(rate) + ".wav";
    const std::string command = "sox -r 8000 -e signed -b 16 -c 1 '" + speech().rawFile(name) + "' '" + file +
                                "' rate " + std::to_string(rate);
    EXPECT_EQ(std::system(command.c_str()), 0);
    return file;
}

} // namespace

TEST(QuillonCtlRecogniseTest, OneLinePerFileAtAnyRate) {
    TempTree tree;
    const std::string folder = tree.userPath("waves");
    std::filesystem::create_directories(folder);
    const std::string walk = utterance("en-us", "walk forward");
    const std::vector<std::string> files{waveFile(folder, walk, 8000), waveFile(folder, walk, 16000),
                                         waveFile(folder, walk, 44100), waveFile(folder, "ctl-noise", 8000)};
    const InstalledTree installed;
    const Outcome outcome =
        runCtl({"recognise", files[0], files[1], files[2], files[3], "--robot", "ROBOSAPIEN_V1"});
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    EXPECT_EQ(outcome.out, files[0] + "\tWALK FORWARD\n" + files[1] + "\tWALK FORWARD\n" + files[2] +
                               "\tWALK FORWARD\n" + files[3] + "\t\n");

    // A file that cannot be read ends the run, after a good one: its temporary sound goes too.
    const Outcome missing = runCtl({"recognise", files[0], folder + "/none.wav", "--robot", "ROBOSAPIEN_V1"});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.err.find(folder + "/none.wav"), std::string::npos) << missing.err;
    for (const auto& entry : std::filesystem::directory_iterator(GetAppTempFolder())) {
        EXPECT_EQ(entry.path().filename().string().rfind("quillonctl-recognise-", 0), std::string::npos)
            << entry.path();
    }
    EXPECT_EQ(runCtl({"recognise", "--robot", "ROBOSAPIEN_V1"}).exitCode, 2);
}

TEST(QuillonCtlListenTest, SpokenCommandsReachTheRobotUntilTerminate) {
    speech();
    EmulatedLegoTower tower("/dev/ttyS3");
    SpeechFeeder feeder;
    SharedOutput out;
    SharedOutput err;
    std::ostream outStream(&out);
    std::ostream errStream(&err);
    // The speaker: waits until the tool listens, then speaks to it as a user would, trying another
    // voice when a phrase was not understood.
    std::thread user([&] {
        if (!waitForText(out, "Say TERMINATE to stop.", 60s)) {
            return;
        }
        for (const char* voice : kVoices) {
            feeder.sayFile(speech().rawFile(utterance(voice, "walk forward")));
            if (waitForText(out, "-> command Walk_Forward", 6s)) {
                break;
            }
        }
        for (const char* voice : kVoices) {
            feeder.sayFile(speech().rawFile(utterance(voice, "terminate")));
            if (waitForText(out, "robot stopped, listening ends", 6s)) {
                return;
            }
        }
        // Not understood at all: Ctrl+C ends the run, and the test fails on what it printed.
        std::raise(SIGINT);
    });
    int exitCode = -1;
    {
        const InstalledTree installed;
        TQuillonCtl ctl(outStream, errStream);
        exitCode = ctl.run({"listen", "--robot", "ROBOSAPIEN_V1", "-NOUSB"});
    }
    user.join();
    EXPECT_EQ(exitCode, 0) << err.text();
    const std::string log = out.text();
    EXPECT_NE(log.find("Transmitter: Lego Serial Tower: /dev/ttyS3"), std::string::npos) << log;
    EXPECT_NE(log.find("Listening on WAVEMAPPER for ROBOSAPIEN_V1"), std::string::npos) << log;
    EXPECT_NE(log.find("\"WALK_FORWARD\" -> command Walk_Forward"), std::string::npos) << log;
    EXPECT_NE(log.find("\"TERMINATE\" -> robot stopped, listening ends"), std::string::npos) << log;
    ASSERT_TRUE(tower.waitForFrames(2, 3s));
    std::vector<uint32_t> codes;
    for (const auto& frame : tower.frames()) {
        codes.push_back(frame.code);
    }
    EXPECT_EQ(codes.front(), 134u); // walk forward
    EXPECT_EQ(codes.back(), 142u);  // the stop of "terminate"
}
