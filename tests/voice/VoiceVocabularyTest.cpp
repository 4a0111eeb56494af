/*
 * Checks the vocabulary the speech engine is given, its duplicate rules and result parsing, and
 * the volume threshold rules, all without sound or a window. The fixture writes a small command
 * file into a temporary tree: one group, Moves, with items Walk and Turn, plus one script mapping.
 * vocabulary() builds a new TVoiceVocabulary over these each time it is called. The threshold
 * tests cover the verdict margins, softening, the checks on recording length, and a save and load
 * through an ini file.
 */
#include "VoiceVocabulary.h"

#include "ErrorOf.h"
#include "IniFile.h"
#include "RobosapienCommands.h"
#include "TempTree.h"
#include "VoiceCommandToScript.h"
#include "VolumeThresholds.h"

#include <gtest/gtest.h>

using namespace quillon;
using quillon::testbed::errorOf;
using quillon::testbed::TempTree;

namespace {

class VoiceVocabularyTest : public ::testing::Test {
protected:
    VoiceVocabularyTest() {
        // The bitmap is written because the group line names g.bmp.
        tree.write("graphics/g.bmp", "BM");
        // Walk carries two phrases separated by "|", and Turn one. The two items differ in their
        // flag fields, and when the reduced context is asked for, only Walk's phrases stay.
        tree.write("codes/TOY-codes.txt",
                   "GROUP: Moves, Moves, 1, All, clLime, Moves, g.bmp, MOVES\n"
                   "ITEM: Walk, 2500, Walk, WALK FORWARD | GO, Moves, 0, false, none, 1, true\n"
                   "ITEM: Turn, 1000, Turn, TURN AROUND, Moves, 0, true, none, 1, false\n");
        commands = std::make_unique<TRobosapienCommands>("TOY", tree.path("codes/TOY-codes.txt"));
        // Stored in mixed case; the context shows it as DANCE_NOW.
        scripts.newMapping("Dance now", "dance.rsm");
    }

    TempTree tree;
    std::unique_ptr<TRobosapienCommands> commands;
    TVoiceCommandToScript scripts;
    TVoiceVocabulary vocabulary() const { return {*commands, scripts}; }
};

} // namespace

TEST_F(VoiceVocabularyTest, TheContextHoldsCommandsScriptsAndReservedPhrasesWithUnderscores) {
    // The group's name, MOVES, is reserved alongside the program's own phrases.
    EXPECT_EQ(vocabulary().reservedPhrases(),
              (TDynamicStringArray{"MY COMMANDS", "TERMINATE", "PLAY SCRIPT", "STOP SCRIPT", "MOVES"}));
    // In the full context, phrases appear with underscores in place of blanks: commands first,
    // then scripts, then the reserved phrases.
    EXPECT_EQ(vocabulary().contextPhrases(false, {}),
              (TDynamicStringArray{"TURN_AROUND", "WALK_FORWARD", "GO", "DANCE_NOW", "MY_COMMANDS",
                                   "TERMINATE", "PLAY_SCRIPT", "STOP_SCRIPT", "MOVES"}));
    // Reduced to the essential commands, and post-processed by the window that asks.
    const auto reduced = vocabulary().contextPhrases(true, [](const TDynamicStringArray& phrases) {
        TDynamicStringArray kept;
        for (const std::string& phrase : phrases) {
            if (phrase != "TERMINATE") {
                kept.push_back(phrase + "!");
            }
        }
        return kept;
    });
    EXPECT_EQ(reduced.front(), "WALK_FORWARD!");
    EXPECT_EQ(std::count(reduced.begin(), reduced.end(), "TURN_AROUND!"), 0);
    EXPECT_EQ(std::count(reduced.begin(), reduced.end(), "TERMINATE!"), 0);
}

TEST_F(VoiceVocabularyTest, DuplicatesSayWhyLetterCaseIgnored) {
    const struct {
        const char* phrase;
        const char* reason;
    } cases[] = {
        {"walk forward",
         "You are already using that voice command for one of the Robosapien remote control functions."},
        {"DANCE NOW", "You are already using that voice command for one of your voice activated scripts."},
        {"terminate", "That voice command is reserved for use by Quillon itself."},
        {"Moves",
         "You are already using that voice command for one of the Robosapien remote control functions."},
        {"jump", ""},
    };
    for (const auto& c : cases) {
        // Starts as "stale", so the check shows a phrase that is not a duplicate clears the reason
        // to empty.
        std::string reason = "stale";
        // Matching ignores letter case: "DANCE NOW" finds the mapping stored as "Dance now", and
        // "Moves" finds the group.
        EXPECT_EQ(vocabulary().isDuplicateVoiceCommand(c.phrase, reason), *c.reason != '\0') << c.phrase;
        EXPECT_EQ(reason, c.reason) << c.phrase;
    }
}

TEST(VoicePhraseOfResultTest, FirstWordWithBlanks) {
    EXPECT_EQ(TVoiceVocabulary::phraseOfResult("WALK_FORWARD"), "WALK FORWARD");
    // Only the first word of the result counts, with its underscores turned back into blanks;
    // surrounding blanks are skipped.
    EXPECT_EQ(TVoiceVocabulary::phraseOfResult("  TURN_AROUND  GO "), "TURN AROUND");
    EXPECT_EQ(TVoiceVocabulary::phraseOfResult(""), "");
    // A result made only of an underscore yields an empty phrase.
    EXPECT_EQ(TVoiceVocabulary::phraseOfResult("_"), "");
}

TEST(VolumeThresholdsTest, VerdictsSofteningAndRecordingChecks) {
    // The voice level is checked against the noise level: a margin of 9 (30 against 21) succeeds,
    // 4 warns and 3 fails.
    EXPECT_EQ(TVolumeThresholds::verdict(30, 21), TVolumeThresholds::vSuccess);
    EXPECT_EQ(TVolumeThresholds::verdict(25, 21), TVolumeThresholds::vWarning);
    EXPECT_EQ(TVolumeThresholds::verdict(24, 21), TVolumeThresholds::vFailure);
    for (const auto& [before, after] :
         {std::pair{15, 8}, std::pair{13, 6}, std::pair{10, 5}, std::pair{0, 0}}) {
        TVolumeThresholds thresholds;
        thresholds.userVoice = before;
        thresholds.soften();
        EXPECT_EQ(thresholds.userVoice, after) << before;
    }
    // 2000 entries are the least each recording may hold; one fewer is too short.
    const TDynamicSmallIntArray enough(2000, 100);
    const TDynamicSmallIntArray short_(1999, 100);
    EXPECT_EQ(errorOf([&] { TVolumeThresholds::checkRecordings(enough, enough); }), "(no error)");
    EXPECT_EQ(errorOf([&] { TVolumeThresholds::checkRecordings(short_, enough); }),
              "(TfrmVoiceControl.doVolumeAnalysis)  The user voice recording is too short.");
    EXPECT_EQ(errorOf([&] { TVolumeThresholds::checkRecordings(enough, short_); }),
              "(TfrmVoiceControl.doVolumeAnalysis)  The background noise recording is too short.");
    // An empty array counts as unassigned, which is a different error from too short.
    EXPECT_EQ(errorOf([&] { TVolumeThresholds::checkRecordings({}, enough); }),
              "(TfrmVoiceControl.doVolumeAnalysis)  The user voice recording buffer is unassigned.");
    EXPECT_EQ(errorOf([&] { TVolumeThresholds::checkRecordings(enough, {}); }),
              "(TfrmVoiceControl.doVolumeAnalysis)  The background noise recording buffer is unassigned.");
}

TEST(VolumeThresholdsTest, AfterASaveTheSilenceLevelReadsAsTheSavedFlag) {
    TempTree tree;
    TIniFile ini(tree.configPath("quillon.ini"));
    TVolumeThresholds fresh;
    // A fresh ini file has nothing stored, so loading leaves the voice threshold at 0 and saved
    // false.
    fresh.load(ini);
    EXPECT_EQ(fresh.userVoice, 0);
    EXPECT_FALSE(fresh.saved);
    // Saved with a silence level of 12. After loading, silence reads as 1, the saved flag.
    TVolumeThresholds measured{31, 20, 12, true};
    measured.save(ini);
    TVolumeThresholds restored;
    restored.load(ini);
    EXPECT_EQ(restored.userVoice, 31);
    EXPECT_EQ(restored.backgroundNoise, 20);
    EXPECT_EQ(restored.silence, 1);
    EXPECT_TRUE(restored.saved);
}
