// The binding against the fake speech server: what reaches the library, in which order, and the
// checks made before it.
#include "SphinxLink.h"
#include "FakeSpeechServerControl.h"
#include "StatsArray.h"
#include "TempTree.h"

#include "ErrorOf.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <regex>

using namespace quillon;
using quillon::testbed::errorOf;
using quillon::testbed::TempTree;
using quillon::testbed::TFakeSpeechServer;
using ::testing::HasSubstr;

namespace {

// Members are built in order, so the fake exists before the link opens the engine against its
// folder. The constructor body then clears the log, so each test sees only its own calls.
class SphinxLinkTest : public ::testing::Test {
protected:
    TFakeSpeechServer fake;
    std::unique_ptr<TSphinxLink> link = std::make_unique<TSphinxLink>(
        TFakeSpeechServer::folder(), TFakeSpeechServer::folder(), "config-sphinx.txt");

    SphinxLinkTest() { fake.reset(); }
};

// The expected text names the first absent function, which shows that binding stops at the first
// gap instead of collecting all of them.
TEST(SphinxLinkBindingTest, ALibraryWithoutAFunctionNamesTheFirstMissingOneInBindingOrder) {
    // The partial fake lacks setContext and tuneThresholds; tuneThresholds is bound first.
    EXPECT_EQ(errorOf([] { TSphinxLink(TFakeSpeechServer::partialFolder(), "/m/", "config-sphinx.txt"); }),
              "(TSphinxLink.assignProc) DLL Library does not contain a function named: tuneThresholds");
}

// An empty folder holds no library, so construction fails at the validity check with the not-found
// message.
TEST(SphinxLinkBindingTest, AMissingLibraryIsFoundOutWhenTheEngineOpens) {
    const TempTree empty;
    EXPECT_EQ(errorOf([&] { TSphinxLink(empty.root(), empty.root(), "config-sphinx.txt"); }),
              "(TSphinxLink.validDLL) speech recognition server DLL not found.");
}

TEST(SphinxLinkBindingTest, AfterAFailedResetNoCallReachesTheLibraryItUnloaded) {
    // A copy of the fake that nothing else holds, so that the reset really unloads it; it is gone when
    // the reset loads it again.
    const TempTree tree;
    std::filesystem::copy_file(TFakeSpeechServer::folder() + TSphinxLink::kLibraryName,
                               tree.userPath(TSphinxLink::kLibraryName));
    // The link is opened while the copy still exists, so only the later reset finds it missing.
    TSphinxLink link(tree.userPath(""), tree.userPath(""), "config-sphinx.txt");
    std::filesystem::remove(tree.userPath(TSphinxLink::kLibraryName));
    const std::string notFound = "(TSphinxLink.validDLL) speech recognition server DLL not found.";
    EXPECT_EQ(errorOf([&] { link.resetEngine(); }), notFound);
    struct Case {
        const char* what;
        std::function<void()> call;
        std::string error;
    };
    // Each call that would reach the library must fail with the same not-found message, showing
    // that no stale function address is used after the unload.
    const std::vector<Case> cases = {
        {"set_N", [&] { link.set_N(1, 1.0); }, notFound},
        {"set_S", [&] { link.set_S(1, "x"); }, notFound},
        {"shutdownPhoneDefEngine", [&] { link.shutdownPhoneDefEngine(); }, notFound},
        {"setContext", [&] { link.setContext("/c", {"STOP"}); }, notFound},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(errorOf(c.call), c.error) << c.what;
    }
}

// A second link opened with "/models/" as its model folder shows that both phonetic definition
// paths are built from that folder. The expected close log fixes the exact order, including the
// repeated phone-definition shutdown.
TEST_F(SphinxLinkTest, OpeningPassesTheModelFolderAndItsPhoneticDefinitionsAndClosingShutsBothDown) {
    TFakeSpeechServer control;
    control.reset();
    {
        TSphinxLink other(TFakeSpeechServer::folder(), "/models/", "config-sphinx.txt");
        EXPECT_EQ(control.log(),
                  "initializeEngine(/models/,config-sphinx.txt);initializePhoneDefEngine(/models/"
                  "cmudict.0.6d.alp,/models/cmudict.0.6d.alk);");
        control.reset();
    }
    EXPECT_EQ(control.log(), "shutdownEngine;shutdownPhoneDefEngine;shutdownPhoneDefEngine;");
}

// Three bytes are not a whole number of 16-bit samples, and three samples are refused for a wave
// file. Empty voice, noise or phrase lists are also refused, all before any call is logged.
TEST_F(SphinxLinkTest, ArgumentsAreCheckedBeforeTheLibrarySeesThem) {
    struct Case {
        const char* what;
        std::function<void()> call;
        std::string error;
    };
    const TDynamicSmallIntArray some(10, 1);
    const std::vector<Case> cases = {
        {"odd audio bytes",
         [&] {
             int aux = 0;
             bool tooLong = false;
             link->processAudio(TDynamicCharArray(3), aux, tooLong);
         },
         "(TSphinxLink.processAudio[char array]) invalid audio data array size."},
        {"odd calibration bytes", [&] { link->calibrateMicrophone(TDynamicCharArray(3)); },
         "(TSphinxLink.calibrateMicrophone[char array]) invalid audio data array size."},
        {"odd wave samples", [&] { link->createWaveFile("x.wav", TDynamicSmallIntArray(3)); },
         "(TSphinxLink.createWaveFile) invalid audio data array size."},
        {"no voice",
         [&] {
             int a = 0, b = 0, c = 0;
             link->VolumeAnalysis(3, {}, some, a, b, c);
         },
         "(TSphinxLink.volumeAnalysis) user voice recording is empty."},
        {"no noise",
         [&] {
             int a = 0, b = 0, c = 0;
             link->VolumeAnalysis(3, some, {}, a, b, c);
         },
         "(TSphinxLink.volumeAnalysis) background noise recording is empty."},
        {"no phrases", [&] { link->setContext("/ctx", {}); }, "(TSphinxLink.setContext) Empty phrase list."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(errorOf(c.call), c.error) << c.what;
    }
    EXPECT_EQ(fake.log(), "") << "none of them reached the library";
}

// tooLong starts true to show that an empty buffer resets it. Every empty call returns early
// without touching the library.
TEST_F(SphinxLinkTest, EmptyAudioIsNotPassedOn) {
    int aux = 0;
    bool tooLong = true;
    EXPECT_FALSE(link->processAudio(TDynamicCharArray(), aux, tooLong));
    EXPECT_FALSE(tooLong);
    EXPECT_FALSE(link->calibrateMicrophone(TDynamicCharArray()));
    link->createWaveFile("empty.wav", {});
    EXPECT_EQ(fake.log(), "");
}

// The status mapping: 0 means still going, 1 means ended, -1 means ended and too long, and 2
// counts as neither.
TEST_F(SphinxLinkTest, StatusesOfTheLibraryBecomeEndAndTooLong) {
    struct Case {
        int status;
        bool over;
        bool tooLong;
    };
    for (const Case c :
         {Case{0, false, false}, Case{1, true, false}, Case{-1, true, true}, Case{2, false, false}}) {
        fake.statusAfter(0, c.status);
        int aux = 0;
        bool tooLong = false;
        EXPECT_EQ(link->processAudio(samplesToBytes({5, 6}), aux, tooLong), c.over) << c.status;
        EXPECT_EQ(tooLong, c.tooLong) << c.status;
    }
    // Each entry shows two samples, the first being 5, so the bytes from samplesToBytes were
    // joined back low byte first.
    EXPECT_EQ(fake.log(), "processAudio(2:5);processAudio(2:5);processAudio(2:5);processAudio(2:5);")
        << "two bytes a sample, low byte first";
}

// A second begin while one is open logs an endUtterance before the new begin. The result is then
// returned once, and a further end returns an empty string without calling the library.
TEST_F(SphinxLinkTest, BeginningAgainEndsTheOpenUtteranceFirst) {
    link->beginUtterance(300, 600);
    link->beginUtterance(200, 400);
    EXPECT_EQ(fake.log(), "beginUtterance(300,600);endUtterance;beginUtterance(200,400);");
    fake.reset();
    fake.result("WALK_FORWARD");
    EXPECT_EQ(link->endUtterance(), "WALK_FORWARD");
    EXPECT_EQ(link->endUtterance(), "") << "no utterance is open any more";
    EXPECT_EQ(fake.log(), "endUtterance;");
}

// Phrases lacking the marker get " +NOISE+" appended, while one that already ends with it is
// passed on unchanged.
TEST_F(SphinxLinkTest, ContextPhrasesGetTheNoiseMarkerOnce) {
    link->setContext("/s/phonalyx-ctx", {"STOP", "WALK_FORWARD +NOISE+", "TURN_LEFT"});
    EXPECT_EQ(fake.log(), "setContext(/s/phonalyx-ctx|STOP +NOISE+,WALK_FORWARD +NOISE+,TURN_LEFT +NOISE+);");
}

// For each function, the fake fails it with its own text, and the thrown message must be the
// method's prefix followed by that text. The smallint-array overload of processAudio carries a
// different prefix from the char-array one.
TEST_F(SphinxLinkTest, LibraryFailuresCarryTheMethodAndTheLibrarysText) {
    struct Case {
        const char* function;
        std::function<void()> call;
        std::string prefix;
    };
    const std::vector<Case> cases = {
        {"beginUtterance", [&] { link->beginUtterance(300, 600); }, "(TSphinxLink.beginUtterance) "},
        {"setContext", [&] { link->setContext("/c", {"STOP"}); }, "(TSphinxLink.setContext) "},
        {"set_N", [&] { link->set_N(1, 1.0); }, "(TSphinxLink.set_N) "},
        {"set_S", [&] { link->set_S(1, "x"); }, "(TSphinxLink.set_S) "},
        {"setVolumeThresholds", [&] { link->setVolumeThresholds(30, 21, 1); },
         "(TSphinxLink.setVolumeThresholds) "},
        {"createWaveFile",
         [&] {
             link->createWaveFile("a.wav", {1, 2});
         },
         "(TSphinxLink.createWaveFile) "},
        {"calibrateMicrophone", [&] { link->calibrateMicrophone(samplesToBytes({1})); },
         "(TSphinxLink.calibrateMicrophone[char array]) "},
        {"processAudio",
         [&] {
             int aux = 0;
             bool tooLong = false;
             link->processAudio(TDynamicSmallIntArray{1}, aux, tooLong);
         },
         "(TSphinxLink.processAudio[smallint array]) "},
        {"volumeAnalysis",
         [&] {
             int a = 0, b = 0, c = 0;
             link->VolumeAnalysis(3, {1}, {1}, a, b, c);
         },
         "(TSphinxLink.volumeAnalysis) "},
    };
    for (const Case& c : cases) {
        fake.fail(c.function, std::string("no luck with ") + c.function);
        EXPECT_EQ(errorOf(c.call), c.prefix + "no luck with " + c.function);
    }
    // A failing setAudioLogging is reported only through its false return.
    fake.fail("setAudioLogging", "ignored");
    EXPECT_FALSE(link->setAudioLogging(true)) << "only a result, no error";
}

// Answer 1 means calibration is still going, 2 means it is complete, and 0 throws with the
// calibrateMicrophone prefix.
TEST_F(SphinxLinkTest, CalibrationIsCompleteOnlyWhenTheLibrarySaysTwo) {
    fake.calibrateAnswer(1);
    EXPECT_FALSE(link->calibrateMicrophone(samplesToBytes({1, 2})));
    fake.calibrateAnswer(2);
    EXPECT_TRUE(link->calibrateMicrophone(samplesToBytes({1, 2})));
    fake.calibrateAnswer(0);
    EXPECT_THAT(errorOf([&] {
                    link->calibrateMicrophone(samplesToBytes({1, 2}));
                }),
                HasSubstr("(TSphinxLink.calibrateMicrophone[char array]) "));
}

// Six bytes make three samples starting at 1, so one begin, one processAudio of three samples and
// one end are logged. A three-byte file is refused while loading, and status -1 turns into the
// too-long error.
TEST_F(SphinxLinkTest, RecognisingAFileRunsOneWholeUtterance) {
    const TempTree tree;
    tree.write(tree.userPath("speech.raw"), std::string("\x01\x00\x02\x00\x03\x00", 6));
    tree.write(tree.userPath("odd.raw"), "abc");
    fake.statusAfter(0, 1);
    fake.result("STOP");
    EXPECT_EQ(link->recoFromFile(tree.userPath("speech.raw"), 300, 1000), "STOP");
    EXPECT_EQ(fake.log(), "beginUtterance(300,1000);processAudio(3:1);endUtterance;");
    EXPECT_EQ(errorOf([&] { link->recoFromFile(tree.userPath("odd.raw"), 300, 1000); }),
              "(loadRawAudioFile) Audio file size cannot be odd.");
    fake.statusAfter(0, -1);
    EXPECT_EQ(errorOf([&] { link->recoFromFile(tree.userPath("speech.raw"), 300, 1000); }),
              "(TSphinxLink.recognizeText) The utterance was too long.");
}

// The statistics line gives latency and average with two decimals each, and APT reads 0.00.
TEST_F(SphinxLinkTest, EndOfUtteranceStatisticsReportLatencyAverageAndAudioTime) {
    link->beginUtterance(300, 600);
    std::string stats;
    link->endUtterance(stats);
    EXPECT_TRUE(std::regex_match(stats, std::regex(R"(L: \d+\.\d\d, A: \d+\.\d\d, APT: 0\.00)"))) << stats;
}

// A reset shuts both engines down and then opens them again with the fixture's folder, which
// serves as both library and model folder.
TEST_F(SphinxLinkTest, ResetReloadsTheLibraryAndReopensTheEngine) {
    link->resetEngine();
    EXPECT_EQ(fake.log(), "shutdownEngine;shutdownPhoneDefEngine;initializeEngine(" +
                              TFakeSpeechServer::folder() + ",config-sphinx.txt);initializePhoneDefEngine(" +
                              TFakeSpeechServer::folder() + "cmudict.0.6d.alp," +
                              TFakeSpeechServer::folder() + "cmudict.0.6d.alk);");
}

// Capacity 10 with the values 1 to 11 keeps 2 to 11, whose mean is 65 / 10 = 6.5. An empty array
// averages to 0, and a capacity below 2 is refused.
TEST(StatsArrayTest, KeepsTheLastValuesAndTheirMean) {
    TStatsArray stats(10);
    EXPECT_EQ(stats.average(), 0);
    for (int i = 1; i <= 11; ++i) {
        stats.addValue(i);
    }
    EXPECT_EQ(stats.count(), 10);
    EXPECT_DOUBLE_EQ(stats.average(), 6.5) << "the mean of 2 to 11: the first value has gone";
    EXPECT_EQ(errorOf([] { TStatsArray(1); }),
              "(TStatsArray.Create) The \"number of values to store\" parameter must be at least 2.");
}

} // namespace
