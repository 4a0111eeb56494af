// Recognition on a sample of the speech corpus's test half (tools/speech/corpus), small enough for every
// test run: a shipped robot's phrases in the test half's voices built from recorded speech and in one of
// its formant voices, out-of-list sentences and noise clips, recognised by the speech server beside the
// program through the recognition thread's synchronous call, the way the voice command tester does it.
// The floors sit just under what this sample measured (the figures below), so that a regression fails;
// bench/SpeechBench.cpp measures the whole corpus.
#include "AppPaths.h"
#include "RecoThread.h"
#include "SpeechCorpus.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

using namespace quillon;
using namespace std::chrono_literals;
using quillon::testbed::TSpeechCorpus;
using TKind = TSpeechCorpus::TKind;

namespace {

// Measured on this sample with the shipped configuration (HIGH accuracy): recorded speech multi-word 193
// of 196 (98.5 %), single-word 39 of 40 (97.5 %); the formant voice 21 of 59 (35.6 %: rejection costs
// espeak-ng's voices most); 1 of 56 sentences and none of 15 noise clips taken for a command.
constexpr double kMultiWordFloor = 0.96;
constexpr double kSingleWordFloor = 0.90;
constexpr double kFormantFloor = 0.30;
constexpr int kMostSentencesAccepted = 3;

struct TCount {
    int right = 0;
    int count = 0;
    double share() const { return count == 0 ? 0.0 : static_cast<double>(right) / count; }
};

TEST(RecognitionTest, AShippedRobotsPhrasesAreRecognisedAndOtherSoundsRejected) {
    const std::string robot = "ROBOSAPIEN_V1";
    const TDynamicStringArray phrases = TSpeechCorpus::robotPhrases(GetExePath() + "codes/", robot);
    TSpeechCorpus corpus(SPEECH_CORPUS_FOLDER);
    std::vector<TSpeechCorpus::TVoice> voices = corpus.voices("test", "flite");
    for (const TSpeechCorpus::TVoice& voice : corpus.voices("test", "festival")) {
        voices.push_back(voice);
    }
    voices.push_back(corpus.voices("test", "espeak-ng").at(0));
    corpus.addPhrases(robot, phrases, voices, 2);
    corpus.addOutOfList("test", voices, 1, 2);
    corpus.addNoise("test");
    corpus.generate(SPEECH_GENERATOR);

    // A new user: no normalisation learnt by an earlier run.
    std::filesystem::remove(GetAppTempFolder() + "phonalyx-ctx.cmn");
    TRecoThread thread(true);
    thread.start();
    ASSERT_TRUE(thread.waitForReady(30s)) << thread.failure();
    thread.getSetContext_SyncCall().doSetContext_ext(GetAppTempFolder() + "phonalyx-ctx", phrases);

    TCount multiWord, singleWord, formant;
    int sentences = 0;
    int sentencesAccepted = 0;
    int noiseAccepted = 0;
    for (const TSpeechCorpus::TUtterance& utterance : corpus.utterances()) {
        std::string text;
        thread.getRecoFromFile_SyncCall().doRecoFromFile_ext(utterance.rawFile, 300, 600, text);
        const std::string phrase = text.substr(0, text.find(' '));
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
    ASSERT_FALSE(thread.finished()) << thread.failure();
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

} // namespace
