/*
 * Tests TRobosapienCommands on small databases written into a temporary tree under the robot name
 * TOY. The fixture writes a bitmap that every group line names. load writes the given text to the
 * user's working copy before constructing, so a parse failure surfaces as an exception from load.
 * Tests cover parse errors and their messages, include-file locations, sorting and column counts,
 * the case rules of lookups, voice phrase lists, and the missing-label log. They also cover saving
 * with a backup, edits that apply together or not at all, edits from two side-by-side runs, and
 * records refused because the file format cannot hold them.
 */
#include "RobosapienCommands.h"
#include "ReadOnlyFolder.h"
#include "SideBySide.h"
#include "TempTree.h"

#include <gtest/gtest.h>

using namespace quillon;
using quillon::testbed::ReadOnlyFolder;
using quillon::testbed::runSideBySide;
using quillon::testbed::TempTree;

namespace {

// Moves has two columns headed Walk and Turn and the last field moves. Special has one column and
// an empty sixth field, which keeps it out of voice group selection below.
const std::string kGroups = "GROUP: Moves, Walking, 2, Walk | Turn, clLime, Moves, g.bmp, moves\n"
                            "GROUP: Special, Specials, 1, All, clSilver, , g.bmp, SPECIAL\n";

// Carries every required label.
const std::string kSpecials =
    "ITEM: Stop, 500, Stop, STOP, Moves, 0, true, stop, 1, true\n"
    "ITEM: IgnoreOn, 1, Ignore On, , Special, 0, true, ignore_on, 1, false\n"
    "ITEM: IgnoreOff, 1, Ignore Off, , Special, 0, true, ignore_off, 1, false\n"
    "ITEM: Test, 1, Test, , Special, 0, true, test, 1, false\n"
    "ITEM: Noisy, 1, Noisy, , Special, 0, true, noisy_robot, 1, false\n"
    "ITEM: Sleep, 1, Sleep, , Special, 0, true, sleep, 1, false\n"
    "ITEM: WakeUp, 1, Wake Up, , Special, 0, true, wake_up, 1, false\n"
    "ITEM: Wait, 1, Wait, , Special, 0, true, wait, 1, false\n"
    "ITEM: WaitTrigger, 1, Wait Trigger, , Special, 0, true, wait_for_trigger, 1, false\n"
    "ITEM: Guard, 1, Guard, , Special, 0, true, guard, 1, false\n"
    "ITEM: Reset, 1, Reset, , Special, 0, true, reset, 1, false\n";

class RobosapienCommandsTest : public ::testing::Test {
protected:
    // Group lines are rejected when their bitmap file is missing, so every group here names this
    // one.
    RobosapienCommandsTest() { tree.write("graphics/g.bmp", "BM"); }

    // Callers may discard the result: the constructor parses the file and throws on the first bad
    // line.
    std::unique_ptr<TRobosapienCommands> load(const std::string& content) {
        tree.write(database, content);
        return std::make_unique<TRobosapienCommands>("TOY", database);
    }

    // The reason, without the place every message ends with.
    std::string errorOf(const std::string& content) {
        // ECommandFileError is caught first so its reason comes back without the location suffix;
        // other EQuillonError types return their full message.
        try {
            load(content);
        } catch (const ECommandFileError& e) {
            return e.reason;
        } catch (const EQuillonError& e) {
            return e.what();
        }
        // A load that throws nothing yields this marker, so a case expecting a message still fails
        // visibly.
        return "(no error)";
    }

    TempTree tree;
    // The robot's working copy, among the user's files, as the programs keep it.
    const std::string database = tree.userPath("data/TOY-codes.txt");
    // The backup sits beside the working copy with the extension .~txt; the saving tests expect it
    // only after a successful save.
    const std::string backup = tree.userPath("data/TOY-codes.~txt");
};

} // namespace

TEST_F(RobosapienCommandsTest, BadLinesRaiseTheirMessagesWithTheLine) {
    struct Case {
        std::string lines;
        std::string message;
    };
    // Most messages are the context and reason, a CR LF, then the offending line as written; the
    // bitmap case ends with the resolved path instead.
    const std::string groupCtx = "(TRobosapienCommands.parseGroupLine) Invalid group line, ";
    const std::string itemCtx = "(TRobosapienCommands.parseItemLine) Invalid command line, ";
    // Fields up to the special label; each case appends a repeat count and the last field.
    const std::string item = "Walk, 2500, Walk, WALK, Moves, 0, true, none, ";
    // The ITEM-before-groups case shows a group must be declared above the items using it. Column
    // 2 fails for a two-column group because columns count from 0. Repeat counts 0 and -2 fail,
    // while -1 and 1 to 10 load in later tests. A short item's message quotes the line without its
    // tag. A file of blank lines counts as empty, unlike one of comments only.
    for (const Case& c : std::vector<Case>{
             {"Walk forward\n",
              "(TRobosapienCommands.loadFromFile) Invalid command line, unknown line type: \r\nWalk forward"},
             {"GROUP: A, B, 1, X, clLime, T, g.bmp\n",
              groupCtx + "incorrect number of fields: \r\nGROUP: A, B, 1, X, clLime, T, g.bmp"},
             {"GROUP: A, B, 1, X, clPink, T, g.bmp, A\n",
              "(stringToColor) Invalid color name: clPink\r\nGROUP: A, B, 1, X, clPink, T, g.bmp, A"},
             {"GROUP: A, B, 0, , clLime, T, g.bmp, A\n",
              groupCtx +
                  "number of columns cannot be less than one: \r\nGROUP: A, B, 0, , clLime, T, g.bmp, A"},
             {"GROUP: A, B, 3, X | Y, clLime, T, g.bmp, A\n",
              groupCtx + "number of columns does not match the number of column header labels: \r\n"
                         "GROUP: A, B, 3, X | Y, clLime, T, g.bmp, A"},
             {"GROUP: A, B, 1, X, clLime, T, missing.bmp, A\n",
              "(TRobosapienCommands.parseGroupLine) Invalid command bitmap filename: \r\n" +
                  tree.path("graphics/missing.bmp")},
             {"ITEM: " + item + "1, true\n" + kGroups,
              itemCtx + "command group given in ITEM line does not exist: \r\nITEM: " + item + "1, true"},
             {kGroups + "ITEM: Walk, 2500, Walk, WALK, Moves, 2, true, none, 1, true\n",
              itemCtx + "command group column number given in ITEM line is not valid: \r\n"
                        "ITEM: Walk, 2500, Walk, WALK, Moves, 2, true, none, 1, true"},
             {kGroups + "ITEM: " + item + "0, true\n",
              itemCtx + "repeat count is negative, but not -1: \r\nITEM: " + item + "0, true"},
             {kGroups + "ITEM: " + item + "-2, true\n",
              itemCtx + "repeat count is negative, but not -1: \r\nITEM: " + item + "-2, true"},
             {kGroups + "ITEM: " + item + "11, true\n",
              itemCtx + "repeat count is greater than 10: \r\nITEM: " + item + "11, true"},
             {kGroups + "ITEM: Walk, 2500, Walk\n", "(TCommandDetails.loadFromString) Invalid item line, "
                                                    "incorrect number of fields: \r\nWalk, 2500, Walk"},
             {kGroups + "ITEM: Walk, long, Walk, WALK, Moves, 0, true, none, 1, true\n",
              "'long' is not a valid integer value\r\nITEM: Walk, long, Walk, WALK, Moves, 0, true, none, 1, "
              "true"},
             {"\n  \n", "(TRobosapienCommands.LoadFromFile) Robosapien command file is empty."},
         }) {
        EXPECT_EQ(errorOf(c.lines), c.message);
    }
}

TEST_F(RobosapienCommandsTest, ErrorsNameTheFileAndLineEvenInsideIncludes) {
    // The bad item is the second line of the include, after a comment line.
    tree.write("codes/shared.txt", "// shared\nITEM: Bad, 1, Bad, , Nowhere, 0, true, none, 1, true\n");
    try {
        // The include name resolves in the tree's codes folder, although the database itself lives
        // among the user's files.
        load(kGroups + "INCLUDE: shared.txt\n");
        // Reached only if the load did not throw.
        ADD_FAILURE();
    } catch (const ECommandFileError& e) {
        // The location is the included file, not the database that included it.
        EXPECT_EQ(e.fileName, tree.path("codes/shared.txt"));
        EXPECT_EQ(e.lineNumber, 2);
        // Where users see them: the program shows the message as it stands.
        EXPECT_TRUE(std::string(e.what()).ends_with("\r\n(" + tree.path("codes/shared.txt") + ", line 2)"))
            << e.what();
    }
}

TEST_F(RobosapienCommandsTest, CountsColumnsAndSortsCommandsByName) {
    // The lowercase item tag loads like ITEM, and -1 and 10 are accepted repeat counts.
    const auto commands = load("// comment\n" + kGroups +
                               "item: walk, 2500, Walk, WALK | GO, Moves, 0, true, none, -1, true\n"
                               "ITEM: Turn, 2000, Turn, TURN, Moves, 1, true, none, 10, false\n"
                               "ITEM: Back, 2000, Back, GO, Moves, 0, true, none, 1, false\n" +
                               kSpecials);
    // Three commands here plus the eleven from kSpecials.
    EXPECT_EQ(commands->getCommandCount(), 14);
    // Commands are sorted by name, so Back comes first.
    EXPECT_EQ(commands->getCommandDetailsByIndex(0).commandName, "Back");
    // Group names match in any case here.
    const TCommandGroupDetails& moves = commands->getCommandGroupByName("MOVES");
    // Column 0 holds walk, Back and Stop (from kSpecials); column 1 holds Turn, so the maximum is
    // 3.
    EXPECT_EQ(moves.columnCommandCounts, (std::vector<int32_t>{3, 1}));
    EXPECT_EQ(moves.maxColumnCommandCount, 3);
    // The group's last field, written moves, is kept in upper case.
    EXPECT_EQ(moves.groupVoiceRecoPhrase, "MOVES");
    EXPECT_TRUE(commands->missingSpecialUsageLabels().empty());
    // The log is written only when some label is missing.
    EXPECT_FALSE(tree.exists(tree.userPath("temp/missing-special-usage-commands.log")));
}

TEST_F(RobosapienCommandsTest, LookUps) {
    const auto commands = load(kGroups +
                               "ITEM: Walk, 2500, Walk, WALK | GO, Moves, 0, true, none, 1, true\n"
                               "ITEM: Away, 2500, Away, GO, moves, 1, true, none, 1, false\n" +
                               kSpecials);
    // Command names match in any case.
    EXPECT_EQ(commands->getCommandByName("WALK").commandName, "Walk");
    EXPECT_EQ(commands->findCommandByName("run"), nullptr);
    // getCommandByName throws where findCommandByName returns null; the message names the index
    // check that fails.
    try {
        commands->getCommandByName("run");
        ADD_FAILURE();
    } catch (const EQuillonError& e) {
        EXPECT_STREQ(e.what(), "(TRobosapienCommands.validateCommandIndex) Invalid command index.");
    }
    // The later command in name order wins a shared phrase.
    EXPECT_EQ(commands->getCommandByRecoPhrase("GO")->commandName, "Walk");
    // Voice phrases match only in exact case, and so do special labels below.
    EXPECT_EQ(commands->getCommandByRecoPhrase("go"), nullptr);
    EXPECT_EQ(commands->getCommandBySpecialUsageLabel("stop")->commandName, "Stop");
    EXPECT_EQ(commands->getCommandBySpecialUsageLabel("STOP"), nullptr);
    // Group listings compare the group name exactly: "moves" is not "Moves".
    std::vector<std::string> inMoves;
    // Away loaded with its group written "moves", yet it is not listed here.
    for (const TCommandDetails* c : commands->getCommandsInGroup("Moves")) {
        inMoves.push_back(c->commandName);
    }
    // Listed in name order.
    EXPECT_EQ(inMoves, (std::vector<std::string>{"Stop", "Walk"}));
    EXPECT_EQ(commands->getCommandGroupByRecoPhrase("MOVES")->groupName, "Moves");
    // The Special group has no voice tab, so it is never selected by voice.
    EXPECT_EQ(commands->getCommandGroupByRecoPhrase("SPECIAL"), nullptr);
    // Index 99 is past the 13 loaded commands.
    EXPECT_THROW(commands->getCommandDetailsByIndex(99), EQuillonError);
    try {
        commands->getCommandGroupByName("Legs");
        ADD_FAILURE();
    } catch (const EQuillonError& e) {
        EXPECT_STREQ(e.what(),
                     "(TRobosapienCommands.getCommandGroupDetailsByIndex) Invalid group name: Legs.");
    }
}

// Walk and Away differ in their column and their last field; only Walk's phrases stay in the
// reduced list.
TEST_F(RobosapienCommandsTest, VoicePhrasesHonourReducedVocabulary) {
    const auto commands = load(kGroups + "ITEM: Walk, 2500, Walk, WALK | GO, Moves, 0, true, none, 1, true\n"
                                         "ITEM: Away, 2500, Away, AWAY, Moves, 1, true, none, 1, false\n");
    // Command phrases come in command name order, then the Moves group's sixth field; Special adds
    // nothing because that field is empty.
    EXPECT_EQ(commands->getListOfVoiceRecognitionPhrases(false),
              (TDynamicStringArray{"AWAY", "WALK", "GO", "Moves"}));
    EXPECT_EQ(commands->getListOfVoiceRecognitionPhrases(true), (TDynamicStringArray{"WALK", "GO", "Moves"}));
}

// A file of comments only is not empty: it loads with no commands, unlike the blank file in the
// error cases.
TEST_F(RobosapienCommandsTest, OnlyCommentsLoadsAndLogsEveryMissingLabel) {
    const auto commands = load("// nothing but comments\n");
    EXPECT_EQ(commands->getCommandCount(), 0);
    EXPECT_EQ(commands->missingSpecialUsageLabels(), TRobosapienCommands::requiredSpecialUsageLabels());
    // The log names the database, then each missing label, every line joined by CR LF.
    std::string expected =
        "The following special usage commands were missingfrom the robot command file named: \r\n"
        "--> " +
        database + "\r\n";
    for (const std::string& label : TRobosapienCommands::requiredSpecialUsageLabels()) {
        expected += "\r\n" + label;
    }
    EXPECT_EQ(tree.read(tree.userPath("temp/missing-special-usage-commands.log")), expected);
}

TEST_F(RobosapienCommandsTest, SavingKeepsABackupAndWritesTheHeaderBlock) {
    // The original uses LF and a lowercase phrase; the saved file uses CR LF and upper case.
    const std::string original =
        kGroups + "ITEM: Walk, 2500, Walk, walk, Moves, 0, true, none, 1, true\n" + kSpecials;
    const auto commands = load(original);
    // The record is changed in place through the reference, then written by saveToDisk.
    commands->getCommandByName("Walk").defaultWaitTime = 3000;
    commands->saveToDisk();
    // The backup holds the file's content from before the save, byte for byte.
    EXPECT_EQ(tree.read(backup), original);
    const std::string saved = tree.read(database);
    // rfind from position 0 checks that the header starts the file.
    EXPECT_EQ(saved.rfind("// FILE FORMAT: \r\n// NOTE: There must be at least one command marked with the "
                          "following \"special usage labels\"!//\tignore_on\r\n//\tignore_off\r\n",
                          0),
              0u);
    EXPECT_NE(
        saved.find("// NOTE!!: The group name is in ITEM lines is CASE SENSITIVE!\r\n// ----------------\r\n"
                   "\r\nGROUP: Moves, Walking, 2, Walk | Turn, clLime, Moves, g.bmp, MOVES\r\n"),
        std::string::npos);
    EXPECT_NE(saved.find("ITEM: Walk, 3000, Walk, WALK, Moves, 0, true, none, 1, true\r\n"),
              std::string::npos);
    // A fresh load reads the saved value back.
    TRobosapienCommands reloaded("TOY", database);
    EXPECT_EQ(reloaded.getCommandByName("Walk").defaultWaitTime, 3000);
}

TEST_F(RobosapienCommandsTest, EditsSaveTogetherOrNotAtAll) {
    const std::string original =
        kGroups + "ITEM: Walk, 2500, Walk, walk, Moves, 0, true, none, 1, true\n" + kSpecials;
    const auto commands = load(original);
    TCommandDetails& walk = commands->getCommandByName("Walk");
    TCommandDetails& stop = commands->getCommandByName("Stop");
    // The changes go into clones, so the records stay as loaded until saveCommandEdits applies
    // them.
    auto editedWalk = walk.Clone();
    editedWalk->defaultWaitTime = 3100;
    auto editedStop = stop.Clone();
    editedStop->enableVoiceReco = false;
    // Each edit pairs a live record with its edited clone; the clones must outlive the call.
    const std::vector<TRobosapienCommands::TCommandEdit> edits{{&walk, editedWalk.get()},
                                                               {&stop, editedStop.get()}};
    {
        // Neither the backup nor the file can be written: the records keep what the file says.
        ReadOnlyFolder data(tree.userPath("data"));
        EXPECT_THROW(commands->saveCommandEdits(edits), EQuillonError);
    }
    // A failed save leaves every record of the batch unchanged, not only the first.
    EXPECT_EQ(walk.defaultWaitTime, 2500);
    EXPECT_TRUE(stop.enableVoiceReco);
    EXPECT_EQ(tree.read(database), original);
    // The failed save leaves no backup behind.
    EXPECT_FALSE(tree.exists(backup));

    // The same edits succeed once the folder is writable, and the backup then holds the file from
    // before them.
    commands->saveCommandEdits(edits);
    EXPECT_TRUE(walk.Equals(*editedWalk));
    EXPECT_TRUE(stop.Equals(*editedStop));
    EXPECT_EQ(tree.read(backup), original);
    TRobosapienCommands reloaded("TOY", database);
    EXPECT_EQ(reloaded.getCommandByName("Walk").defaultWaitTime, 3100);
    EXPECT_FALSE(reloaded.getCommandByName("Stop").enableVoiceReco);
}

// Two instances editing commands (the command editor, the voice editor's phrases), each with the
// database it read at start.
TEST_F(RobosapienCommandsTest, EditsKeepWhatAnotherInstanceSavedMeanwhile) {
    // Writes the shared database; the instance itself is dropped.
    load(kGroups + "ITEM: Walk, 2500, Walk, walk, Moves, 0, true, none, 1, true\n" + kSpecials);
    constexpr int kRounds = 15;
    // For example, process 1 in round 14 writes 2014.
    const auto waitOf = [](int process, int round) {
        return 1000 * (process + 1) + round;
    };
    // Each of the two bodies reads the database once at start, then saves edits to its own half of
    // the commands.
    ASSERT_TRUE(runSideBySide(2, [&](int process) {
        TRobosapienCommands commands("TOY", database);
        for (int round = 0; round < kRounds; ++round) {
            // Each process edits every other command.
            for (int i = process; i < commands.getCommandCount(); i += 2) {
                TCommandDetails& record = commands.getCommandDetailsByIndex(i);
                TCommandDetails edited = record;
                edited.defaultWaitTime = waitOf(process, round);
                // Each save must keep what the other side saved since this instance read the file,
                // or the other side's commands would fall back to older times.
                commands.saveCommandEdits({{&record, &edited}});
            }
        }
    }));
    const TRobosapienCommands saved("TOY", database);
    for (int i = 0; i < saved.getCommandCount(); ++i) {
        // Every command ends with the last-round time of the process owning its index parity; for
        // example, index 3 holds 2014.
        EXPECT_EQ(saved.getCommandDetailsByIndex(i).defaultWaitTime, waitOf(i % 2, kRounds - 1))
            << saved.getCommandDetailsByIndex(i).commandName;
    }
}

TEST_F(RobosapienCommandsTest, ARecordTheFileCannotHoldIsRefusedAndTheFileKept) {
    const std::string original =
        kGroups + "ITEM: Walk, 2500, Walk, walk, Moves, 0, true, none, 1, true\n" + kSpecials;
    // Each case spoils Walk's record with a value that the comma- and bar-separated format cannot
    // hold, and names the reason the error must contain.
    const struct {
        void (*spoil)(TCommandDetails&);
        const char* reason;
    } cases[] = {
        {[](TCommandDetails& c) { c.voiceRecoPhrases = {"HELLO, ROBOT"}; },
         "its voice phrase \"HELLO, ROBOT\" holds \",\""},
        {[](TCommandDetails& c) { c.voiceRecoPhrases = {"LEFT | RIGHT"}; },
         "its voice phrase \"LEFT | RIGHT\" holds \"|\""},
        {[](TCommandDetails& c) { c.commandTitle = "Walk, fast|slow"; },
         "its title \"Walk, fast|slow\" holds \",\" and \"|\""},
        {[](TCommandDetails& c) { c.specialUsageLabel = "none\nITEM: x"; },
         "its label \"none\nITEM: x\" holds a line break"},
    };
    for (const auto& c : cases) {
        // Reloads for each case, so every spoil starts from the original file.
        const auto commands = load(original);
        c.spoil(commands->getCommandByName("Walk"));
        try {
            commands->saveToDisk();
            ADD_FAILURE() << c.reason;
        } catch (const EQuillonError& e) {
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
        }
        // A refused save writes neither the database nor the backup.
        EXPECT_EQ(tree.read(database), original) << c.reason;
        EXPECT_FALSE(tree.exists(backup));
    }
}
