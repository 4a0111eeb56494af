// Recognition on a sample of the speech corpus's test half (tools/speech/corpus), small enough for every
// test run: a shipped robot's phrases in the test half's voices built from recorded speech and in one of
// its formant voices, clean and in the test half's rooms, out-of-list sentences, near misses and noise
// clips, recognised by the speech server beside the program through the recognition thread's
// synchronous call, the way the voice command tester does it.
// The floors sit just under what this sample measured (the figures below), so that a regression fails;
// bench/SpeechBench.cpp measures the whole corpus.
#include "AppPaths.h"
#include "RecoThread.h"
#include "SpeechCorpus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>

using namespace quillon;
using namespace std::chrono_literals;
using quillon::testbed::TSpeechCorpus;
using TKind = TSpeechCorpus::TKind;

namespace {

// Measured on this sample with the shipped configuration (HIGH accuracy): recorded speech multi-word 193
// of 196 (98.5 %), single-word 39 of 40 (97.5 %); the formant voice 21 of 59 (35.6 %: rejection costs
// espeak-ng's voices most), and since then 17 or 18 of 59 as the speech is made anew (sox dithers each
// file differently); 1 of 56 sentences and none of 15 noise clips taken for a command.
constexpr double kMultiWordFloor = 0.96;
constexpr double kSingleWordFloor = 0.90;
constexpr double kFormantFloor = 0.25;
constexpr int kMostSentencesAccepted = 3;
// In the test half's rooms, measured on this sample: multi-word 33 of 92 (35.9 %), single-word 7 of 28
// (25.0 %) — televisions, music, hum and a fan in a reverberant room defeat most of it, hurried and slow
// speakers hardly anything; near misses accepted 3 of 53.
constexpr double kRoomMultiWordFloor = 0.30;
constexpr double kRoomSingleWordFloor = 0.18;
constexpr int kMostNearMissesAccepted = 5;

struct TCount {
    int right = 0;
    int count = 0;
    double share() const { return count == 0 ? 0.0 : static_cast<double>(right) / count; }
};

// The test half's voices built from recorded speech.
std::vector<TSpeechCorpus::TVoice> recordedVoices(const TSpeechCorpus& corpus) {
    std::vector<TSpeechCorpus::TVoice> voices = corpus.voices("test", "flite");
    for (const TSpeechCorpus::TVoice& voice : corpus.voices("test", "festival")) {
        voices.push_back(voice);
    }
    return voices;
}

// A new user's recognition thread with the robot's phrases, past a failed start.
class TListening {
public:
    explicit TListening(const TDynamicStringArray& phrases) : thread_(true) {
        // A new user: no normalisation learnt by an earlier run.
        std::filesystem::remove(GetAppTempFolder() + "phonalyx-ctx.cmn");
        thread_.start();
        ready_ = thread_.waitForReady(30s);
        if (ready_) {
            thread_.getSetContext_SyncCall().doSetContext_ext(GetAppTempFolder() + "phonalyx-ctx", phrases);
        }
    }
    bool ready() const { return ready_; }
    std::string failure() const { return thread_.failure(); }
    bool finished() const { return thread_.finished(); }
    // The phrase heard, or empty.
    std::string hear(const TSpeechCorpus::TUtterance& utterance) {
        std::string text;
        thread_.getRecoFromFile_SyncCall().doRecoFromFile_ext(utterance.rawFile, 300, 600, text);
        return text.substr(0, text.find(' '));
    }

private:
    TRecoThread thread_;
    bool ready_ = false;
};

TEST(RecognitionTest, AShippedRobotsPhrasesAreRecognisedAndOtherSoundsRejected) {
    const std::string robot = "ROBOSAPIEN_V1";
    const TDynamicStringArray phrases = TSpeechCorpus::robotPhrases(GetExePath() + "codes/", robot);
    TSpeechCorpus corpus(SPEECH_CORPUS_FOLDER);
    std::vector<TSpeechCorpus::TVoice> voices = recordedVoices(corpus);
    voices.push_back(corpus.voices("test", "espeak-ng").at(0));
    corpus.addPhrases(robot, phrases, voices, 2);
    corpus.addOutOfList("test", voices, 1, 2);
    corpus.addNoise("test");
    corpus.generate(SPEECH_GENERATOR);

    TListening listening(phrases);
    ASSERT_TRUE(listening.ready()) << listening.failure();

    TCount multiWord, singleWord, formant;
    int sentences = 0;
    int sentencesAccepted = 0;
    int noiseAccepted = 0;
    for (const TSpeechCorpus::TUtterance& utterance : corpus.utterances()) {
        const std::string phrase = listening.hear(utterance);
        if (utterance.kind == TKind::OutOfList || utterance.kind == TKind::Noise) {
            if (!phrase.empty()) {
                (utterance.kind == TKind::Noise ? noiseAccepted : sentencesAccepted) += 1;
                std::printf("  %s taken for \"%s\"\n", utterance.name.c_str(), phrase.c_str());
            }
            sentences += utterance.kind == TKind::OutOfList ? 1 : 0;
            continue;
        }
        TCount& count = !utterance.voice.recorded()          ? formant
                        : utterance.kind == TKind::MultiWord ? multiWord
                                                             : singleWord;
        ++count.count;
        count.right += phrase == utterance.expected ? 1 : 0;
        if (phrase != utterance.expected) {
            std::printf("  %s heard as \"%s\"\n", utterance.name.c_str(), phrase.c_str());
        }
    }
    ASSERT_FALSE(listening.finished()) << listening.failure();
    std::printf("%s, recorded speech: multi-word %d of %d (%.1f %%), single-word %d of %d (%.1f %%); formant "
                "speech %d of %d (%.1f %%); %d of %d sentences and %d noise clips taken for commands\n",
                robot.c_str(), multiWord.right, multiWord.count, 100 * multiWord.share(), singleWord.right,
                singleWord.count, 100 * singleWord.share(), formant.right, formant.count,
                100 * formant.share(), sentencesAccepted, sentences, noiseAccepted);
    EXPECT_GE(multiWord.share(), kMultiWordFloor);
    EXPECT_GE(singleWord.share(), kSingleWordFloor);
    EXPECT_GE(formant.share(), kFormantFloor);
    EXPECT_LE(sentencesAccepted, kMostSentencesAccepted);
    EXPECT_EQ(noiseAccepted, 0);
}

// The test half's rooms (a reverberant living room with a fan, mains hum, a television, music, a child's
// pitch, a telephone-band microphone, hurried and slow speakers, a loud one and a far one) for the voices
// built from recorded speech, every fourth phrase; near misses made from the phrases (a word changed, the
// phrase inside a sentence), clean and in the rooms.
TEST(RecognitionTest, PhrasesAreRecognisedInRoomsAndTheirNearMissesRejected) {
    const std::string robot = "ROBOSAPIEN_V1";
    const TDynamicStringArray phrases = TSpeechCorpus::robotPhrases(GetExePath() + "codes/", robot);
    TSpeechCorpus corpus(SPEECH_CORPUS_FOLDER);
    const std::vector<TSpeechCorpus::TVoice> voices = recordedVoices(corpus);
    const std::vector<TSpeechCorpus::TCondition> rooms = corpus.conditions("test");
    corpus.addPhrases(robot, phrases, voices, 4, rooms);
    corpus.addNearMisses(robot, phrases, "test", voices, rooms, 4);
    corpus.generate(SPEECH_GENERATOR);

    TListening listening(phrases);
    ASSERT_TRUE(listening.ready()) << listening.failure();
    TCount multiWord, singleWord, nearMisses;
    std::map<std::string, TCount> byRoom;
    for (const TSpeechCorpus::TUtterance& utterance : corpus.utterances()) {
        const std::string phrase = listening.hear(utterance);
        if (utterance.kind == TKind::OutOfList) {
            ++nearMisses.count;
            nearMisses.right += phrase.empty() ? 1 : 0;
            if (!phrase.empty()) {
                std::printf("  %s taken for \"%s\"\n", utterance.name.c_str(), phrase.c_str());
            }
            continue;
        }
        const bool right = phrase == utterance.expected;
        for (TCount* count :
             {&byRoom[utterance.condition], utterance.kind == TKind::MultiWord ? &multiWord : &singleWord}) {
            ++count->count;
            count->right += right ? 1 : 0;
        }
        if (!right) {
            std::printf("  %s heard as \"%s\"\n", utterance.name.c_str(), phrase.c_str());
        }
    }
    ASSERT_FALSE(listening.finished()) << listening.failure();
    std::printf("%s in rooms: multi-word %d of %d (%.1f %%), single-word %d of %d (%.1f %%); near misses "
                "accepted %d of %d\n",
                robot.c_str(), multiWord.right, multiWord.count, 100 * multiWord.share(), singleWord.right,
                singleWord.count, 100 * singleWord.share(), nearMisses.count - nearMisses.right,
                nearMisses.count);
    for (const auto& [room, count] : byRoom) {
        std::printf("  %-20s %d of %d\n", room.c_str(), count.right, count.count);
    }
    EXPECT_GE(multiWord.share(), kRoomMultiWordFloor);
    EXPECT_GE(singleWord.share(), kRoomSingleWordFloor);
    EXPECT_LE(nearMisses.count - nearMisses.right, kMostNearMissesAccepted);
}

} // namespace
