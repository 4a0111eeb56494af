/*
 * Checks the comma-separated text form of TCommandDetails and TCommandGroupDetails. This covers
 * the defaults, loading and writing back, case handling of flags and phrases, Clone and Equals,
 * and the errors raised for a wrong field count or a non-numeric field.
 */
#include "CommandDetails.h"
#include "CommandGroupDetails.h"
#include "QuillonError.h"

#include <gtest/gtest.h>

using namespace quillon;

TEST(CommandDetailsTest, FreshRecordTextForm) {
    // A default record gives empty text fields, -1 for both numeric fields, false, a count of 1,
    // and true.
    EXPECT_EQ(TCommandDetails().toString(), ", -1, , , , -1, false, , 1, true");
}

TEST(CommandDetailsTest, LoadsUpperCasesPhrasesAndWritesBackNormalised) {
    TCommandDetails command;
    // Phrases are split on "|", trimmed and upper-cased, and the empty entry after the final "|"
    // is dropped, so the written form has two phrases.
    command.loadFromString("Walk, 2500, Walk Forward, walk | go forward |, Moves, 0, false, none, 1, true");
    EXPECT_EQ(command.commandName, "Walk");
    EXPECT_EQ(command.defaultWaitTime, 2500);
    EXPECT_EQ(command.voiceRecoPhrases, (TDynamicStringArray{"WALK", "GO FORWARD"}));
    EXPECT_EQ(command.toString(),
              "Walk, 2500, Walk Forward, WALK | GO FORWARD, Moves, 0, false, none, 1, true");
    // The clone starts out equal, and changing one field of the copy makes Equals false.
    const auto copy = command.Clone();
    EXPECT_TRUE(copy->Equals(command));
    copy->repeatCount = 2;
    EXPECT_FALSE(copy->Equals(command));
}

TEST(CommandDetailsTest, FlagsAreTrueOnlyForTrueInAnyCase) {
    for (const auto& [text, expected] : std::vector<std::pair<std::string, bool>>{
             {"true", true}, {"True", true}, {"TRUE", true}, {"yes", false}, {"1", false}}) {
        TCommandDetails command;
        // The same text goes into both flag fields, so each entry tests interruptible and
        // enableVoiceReco together.
        command.loadFromString("W, 1, T, , G, 0, " + text + ", none, 1, " + text);
        EXPECT_EQ(command.interruptible, expected) << text;
        EXPECT_EQ(command.enableVoiceReco, expected) << text;
    }
}

TEST(CommandDetailsTest, WrongFieldCountsAndNumbersRaise) {
    const std::string nine = "W, 1, T, , G, 0, false, none, 1";
    // A comma inside the title splits it into an extra field, so this line has eleven fields and
    // is rejected just like nine.
    const std::string eleven = "W, 1, Title, with comma, , G, 0, false, none, 1, true";
    for (const std::string& line : {nine, eleven}) {
        TCommandDetails command;
        try {
            command.loadFromString(line);
            ADD_FAILURE() << line;
        } catch (const EQuillonError& e) {
            EXPECT_EQ(e.what(),
                      "(TCommandDetails.loadFromString) Invalid item line, incorrect number of fields: \r\n" +
                          line);
        }
    }
    TCommandDetails command;
    // Non-numeric text in the second, sixth or ninth field raises EConvertError rather than
    // EQuillonError.
    EXPECT_THROW(command.loadFromString("W, soon, T, , G, 0, false, none, 1, true"), EConvertError);
    EXPECT_THROW(command.loadFromString("W, 1, T, , G, first, false, none, 1, true"), EConvertError);
    EXPECT_THROW(command.loadFromString("W, 1, T, , G, 0, false, none, x, true"), EConvertError);
}

TEST(CommandGroupDetailsTest, TextFormNamesTheColour) {
    TCommandGroupDetails group;
    group.groupName = "Arms";
    group.groupTitle = "Arm Moves";
    group.numberOfColumns = 2;
    group.columnHeaders = {"Right", "Left"};
    group.groupColor = 0xC0C0C0;
    group.voiceControlTabTitle = "Arms";
    group.bitmapFileName = "group-arms.bmp";
    group.groupVoiceRecoPhrase = "ARMS";
    // The colour value 0xC0C0C0 is written out by name as clSilver, and the column headers are
    // joined with " | ".
    EXPECT_EQ(group.toString(), "Arms, Arm Moves, 2, Right | Left, clSilver, Arms, group-arms.bmp, ARMS");
}
