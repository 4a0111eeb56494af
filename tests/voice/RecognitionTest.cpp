// Recognition on real speech: a shipped robot's phrases spoken by espeak-ng in several voices and speeds,
// recognised by the speech server beside the program through the recognition thread's synchronous
// call, the way the voice command tester does it. The floors sit below what was measured on this set
// (see the figures below); the large set belongs to bench/SpeechBench.cpp.
#include "AppPaths.h"
#include "RecoThread.h"
#include "SpeechCorpus.h"

#include <gtest/gtest.h>

#include <cstdio>

using namespace quillon;
using namespace std::chrono_literals;
using quillon::testing::TSpeechCorpus;

namespace {

// Measured on this set: 24 of 33 phrases right (73 %), 1 of 12 other sounds taken for a command.
constexpr double kPhraseFloor = 0.65;
constexpr int kMostFalseAccepts = 2;

TEST(RecognitionTest, AShippedRobotsPhrasesAreRecognisedAndOtherSoundsRejected) {
    const std::string robot = "ROBOREPTILE_V1";
    const TDynamicStringArray phrases = TSpeechCorpus::robotPhrases(GetExePath() + "codes/", robot);
    TSpeechCorpus corpus(SPEECH_CORPUS_FOLDER);
    corpus.addPhrases(robot, phrases, 1, 2);
    corpus.addOutOfList(8);
    corpus.addNoise(4);
    corpus.generate(SPEECH_GENERATOR);

    TRecoThread thread(true);
    thread.start();
    ASSERT_TRUE(thread.waitForReady(30s)) << thread.failure();
    thread.getSetContext_SyncCall().doSetContext_ext(GetAppTempFolder() + "phonalyx-ctx", phrases);

    int phrasesRight = 0;
    int phraseCount = 0;
    int falseAccepts = 0;
    for (const TSpeechCorpus::TUtterance& utterance : corpus.utterances()) {
        std::string text;
        thread.getRecoFromFile_SyncCall().doRecoFromFile_ext(utterance.rawFile, 300, 600, text);
        const std::string phrase = text.substr(0, text.find(' '));
        if (utterance.expected.empty()) {
            if (!phrase.empty()) {
                ++falseAccepts;
                std::printf("  %s taken for \"%s\"\n", utterance.name.c_str(), phrase.c_str());
            }
        } else {
            ++phraseCount;
            phrasesRight += phrase == utterance.expected ? 1 : 0;
            if (phrase != utterance.expected) {
                std::printf("  %s heard as \"%s\"\n", utterance.name.c_str(), phrase.c_str());
            }
        }
    }
    ASSERT_FALSE(thread.finished()) << thread.failure();
    std::printf("%s: %d of %d phrases right (%.0f %%), %d of 12 other sounds taken for commands\n",
                robot.c_str(), phrasesRight, phraseCount, 100.0 * phrasesRight / phraseCount, falseAccepts);
    EXPECT_GE(phrasesRight, kPhraseFloor * phraseCount);
    EXPECT_LE(falseAccepts, kMostFalseAccepts);
}

} // namespace
