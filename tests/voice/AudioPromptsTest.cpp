// The prompts of the audio folder as a build makes them, and the prompt list that measures them.
#include "AudioPromptsContainer.h"
#include "WaveStuff.h"

#include "ErrorOf.h"
#include "TempTree.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

using namespace quillon;
using quillon::testbed::errorOf;
using quillon::testbed::TempTree;

namespace {

// String-literal concatenation with QUILLON_BIN_DIR; the first test reads the prompts straight
// from the build's audio folder, not from a copy.
const std::string kAudioFolder = QUILLON_BIN_DIR "/audio/";

// The speaker test of the voice calibration.
const char* const kSpeakerTest = "robosapien-speaker-test.wav";
// A remote caller's prompts, in the order the call link loads them.
const std::vector<std::string> kCallPrompts = {
    "remote-viewing-welcome.wav",         "beep.wav",
    "remote-viewing-noise-levels.wav",    "remote-viewing-testing-noise.wav",
    "remote-viewing-system-ready.wav",    "remote-viewing-internal-error.wav",
    "remote-viewing-volume-problems.wav", "remote-viewing-critical-volume-error.wav",
};

// Filled from libsndfile's SF_INFO; peak is the largest absolute sample divided by 32768, so it
// lies between 0 and 1.
struct TSoundFacts {
    int64_t frames = 0;
    int rate = 0;
    int channels = 0;
    int format = 0;
    double peak = 0;
};

// What libsndfile finds in a file: a second opinion beside our own reader.
TSoundFacts soundFacts(const std::string& path) {
    // Zero-initialised, as libsndfile expects when opening a non-raw file for reading.
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) {
        // sf_strerror(nullptr) gives the reason for the last failed open; empty facts are returned
        // so that the later comparisons fail instead of reading through a null handle.
        ADD_FAILURE() << path << ": " << sf_strerror(nullptr);
        return {};
    }
    // One short per sample in every channel; sf_read_short converts whatever is stored to 16-bit
    // values.
    std::vector<short> samples(static_cast<size_t>(info.frames * info.channels));
    sf_read_short(file, samples.data(), static_cast<sf_count_t>(samples.size()));
    sf_close(file);
    TSoundFacts facts{info.frames, info.samplerate, info.channels, info.format, 0};
    for (const short sample : samples) {
        // Dividing by 32768 maps -32768 to exactly 1.0.
        facts.peak = std::max(facts.peak, std::abs(sample) / 32768.0);
    }
    return facts;
}

// The speaker test is added to the call prompts so that every prompt is checked; each must be 16
// kHz 16-bit mono PCM WAV, and our reader's frame count must agree with libsndfile's.
TEST(AudioPromptsTest, EveryPromptTheProgramPlaysIsInTheAudioFolderAsShortLoud16BitMono) {
    std::vector<std::string> prompts = kCallPrompts;
    prompts.emplace_back(kSpeakerTest);
    for (const std::string& name : prompts) {
        SCOPED_TRACE(name);
        const std::string path = kAudioFolder + name;
        TWaveFile wave;
        std::string errorText;
        // ASSERT ends the whole test at the first file that will not load, since nothing else
        // about it can be measured.
        ASSERT_TRUE(wave.LoadWaveFile(path, errorText)) << errorText;
        EXPECT_EQ(wave.channels(), 1);
        EXPECT_EQ(wave.bitsPerSample(), 16);
        EXPECT_EQ(wave.samplesPerSecond(), 16000U);
        const TSoundFacts facts = soundFacts(path);
        EXPECT_EQ(facts.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
        EXPECT_EQ(facts.frames, wave.frameCount());
        // Heard, not whispered; short enough not to hold a caller up.
        EXPECT_GT(facts.peak, 0.4);
        // beep.wav must stay under one second; every other prompt must last between 2 and 12
        // seconds.
        if (name == "beep.wav") {
            EXPECT_LT(wave.durationMs(), 1000);
        } else {
            EXPECT_GT(wave.durationMs(), 2000);
            EXPECT_LT(wave.durationMs(), 12000);
        }
    }
}

// The audio folder is copied into the temporary installation, and the expected full paths point
// into that copy.
class AudioPromptsContainerTest : public ::testing::Test {
protected:
    void SetUp() override { tree.copyFolders(QUILLON_BIN_DIR, {"audio"}); }

    TempTree tree;
    TAudioPromptsContainer prompts;
};

TEST_F(AudioPromptsContainerTest, EachPromptKnowsItsLengthAndPathWhateverTheLetterCase) {
    for (const std::string& name : kCallPrompts) {
        prompts.addAudioPrompt(name);
    }
    EXPECT_EQ(prompts.count(), kCallPrompts.size());
    for (const std::string& name : kCallPrompts) {
        SCOPED_TRACE(name);
        const TSoundFacts facts = soundFacts(tree.path("audio/" + name));
        // Rounded to the nearest millisecond, halves to the even one.
        EXPECT_EQ(prompts.getDuration(name),
                  static_cast<int64_t>(std::nearbyint(facts.frames * 1000.0 / facts.rate)));
        EXPECT_EQ(prompts.getFullPromptFilename(name), tree.path("audio/" + name));
    }
    // Names are looked up without regard to letter case.
    EXPECT_EQ(prompts.getDuration("BEEP.WAV"), prompts.getDuration("beep.wav"));
    EXPECT_EQ(prompts.getFullPromptFilename("Remote-Viewing-Welcome.WAV"),
              tree.path("audio/remote-viewing-welcome.wav"));
}

// Each refusal is matched word for word, and a prompt that fails to load must not be added.
TEST_F(AudioPromptsContainerTest, UnknownNamesAndMissingFilesAreRefusedWithTheirMessages) {
    prompts.addAudioPrompt("beep.wav");
    EXPECT_EQ(errorOf([&] { prompts.getDuration("boop.wav"); }),
              "(TAudioPromptsContainer.getDuration) invalid audio prompt file name: boop.wav");
    EXPECT_EQ(errorOf([&] { prompts.getFullPromptFilename("boop.wav"); }),
              "(TAudioPromptsContainer.getFullPromptFilename) invalid audio prompt file name: boop.wav");
    // An absent file and a file that is not a WAVE file give different detail texts.
    EXPECT_EQ(errorOf([&] { prompts.addAudioPrompt("boop.wav"); }),
              "(TAudioPromptsContainer.loadOneAudioPrompt) Error loading: " + tree.path("audio/boop.wav") +
                  " Details: Error reading input WAVE file.");
    tree.write("audio/notes.wav", "These are not sounds.");
    EXPECT_EQ(errorOf([&] { prompts.addAudioPrompt("notes.wav"); }),
              "(TAudioPromptsContainer.loadOneAudioPrompt) Error loading: " + tree.path("audio/notes.wav") +
                  " Details: Input file is not the proper WAVE format.");
    // Only beep.wav was added successfully.
    EXPECT_EQ(prompts.count(), 1U);
}

} // namespace
