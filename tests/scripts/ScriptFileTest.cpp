/*
 * Tests for loading and saving script files against a small command table. The fixture writes a
 * codes file with just Walk and Turn, so any other command name is refused. load writes text to
 * s.rsm in the user folder and reads it back. Loading gives a new document that has a special
 * start block, the blocks linked as the file says, and the loop setting. Each fault is reported
 * with the file and line that caused it. Saving writes the settings line, then the chain below
 * start, then the chains attached to nothing, and keeps the file it replaces as a backup.
 */
#include "ScriptFile.h"

#include "ErrorOf.h"
#include "FileHelpers.h"
#include "RobosapienCommands.h"
#include "TempTree.h"

#include <gtest/gtest.h>

using namespace quillon;
using quillon::testbed::errorOf;
using quillon::testbed::TempTree;

namespace {

// A settings line with looping on, placed first by several tests.
const char* const kSettings = "VRX_SCRIPT_SETTINGS, loop=true, -1, -1, -1, -1, , , , , -1, ";

class ScriptFileTest : public ::testing::Test {
protected:
    // The group and item lines give a robot whose only commands are Walk and Turn. The graphic is
    // written so that the group's picture exists.
    ScriptFileTest() {
        tree.write("graphics/g.bmp", "BM");
        tree.write("codes/TOY-codes.txt", "GROUP: Moves, Moves, 1, All, clLime, Moves, g.bmp, MOVES\n"
                                          "ITEM: Walk, 2500, Walk, WALK, Moves, 0, false, none, 1, true\n"
                                          "ITEM: Turn, 1000, Turn, TURN, Moves, 0, true, none, 1, true\n");
        commands = std::make_unique<TRobosapienCommands>("TOY", tree.path("codes/TOY-codes.txt"));
    }

    // Every load goes through the same path, so error messages can be checked against it.
    TScriptFileContent load(const std::string& text) {
        tree.write(tree.userPath("s.rsm"), text);
        return TScriptFile::load(tree.userPath("s.rsm"), *commands);
    }

    TempTree tree;
    std::unique_ptr<TRobosapienCommands> commands;
};

} // namespace

TEST_F(ScriptFileTest, LoadsBlocksLinksAndLoopIntoAFreshDocument) {
    const TScriptFileContent content =
        load(std::string(kSettings) + "\r\n\r\n  Walk_0, Walk, 25, 65, 300, 23, start, Turn_1, , , 2500, \r\n"
                                      "Turn_1, Turn, 25, 88, 300, 23, Walk_0, , , , 1000, \r\n"
                                      "Turn_7, Turn, 400, 88, 300, 23, , , , , 1000, \r\n");
    EXPECT_TRUE(content.loop);
    const TScriptDocument& document = *content.document;
    // The start block is there, special and linked to the block below it; the settings are not a block.
    EXPECT_TRUE(document.findByIDOrDie("start", "test").isSpecial);
    EXPECT_EQ(document.findByIDOrDie("start", "test").southLink, "Walk_0");
    EXPECT_EQ(document.findByIDOrNil(TCommandBlock::kSettingsID), nullptr);
    // Four blocks: the start block that load adds, plus the three in the file.
    EXPECT_EQ(document.count(), 4);
    EXPECT_EQ(document.findByIDOrDie("Turn_1", "test").northLink, "Walk_0");
}

TEST_F(ScriptFileTest, TheLoopSettingIsReadOneWay) {
    // The loop is on only for the key loop with the value true. Letter case is ignored, and so are
    // spaces around the equals sign. Any other value or key gives false.
    const std::vector<std::pair<std::string, bool>> cases{
        {"loop=true", true},   {"loop=TRUE", true}, {"loop = true", true}, {"LOOP=True", true},
        {"loop=false", false}, {"loop=yes", false}, {"speed=true", false},
    };
    for (const auto& [setting, loop] : cases) {
        EXPECT_EQ(load("VRX_SCRIPT_SETTINGS, " + setting + ", -1, -1, -1, -1, , , , , -1, \r\n").loop, loop)
            << setting;
    }
    // A file with no settings line does not loop.
    EXPECT_FALSE(load("Walk_0, Walk, 25, 65, 300, 23, start, , , , 2500, \r\n").loop);
}

TEST_F(ScriptFileTest, AFaultNamesTheFileAndLine) {
    const std::string good = "Walk_0, Walk, 25, 65, 300, 23, start, , , , 2500, \r\n";
    const struct {
        std::string line3;
        std::string cause;
    } cases[] = {
        {"Dance_2, Dance, 25, 88, 300, 23, , , , , 100, ",
         "(TScriptFile.load) The robot has no command named: Dance."},
        {"Turn_2, Turn, 25, 88, 300, 23, , , , 100, ", "invalid number of fields"},
        {"Turn_2, Turn, 25, soon, 300, 23, , , , , 100, ", "(myVal) illegal string."},
        {"walk_0, Turn, 25, 88, 300, 23, , , , , 100, ", "does not allow duplicates"},
    };
    for (const auto& c : cases) {
        const std::string message =
            errorOf([&] { load(std::string(kSettings) + "\r\n" + good + c.line3 + "\r\n"); });
        EXPECT_NE(
            message.find("(TScriptFile.load) Line 3 of the script file " + tree.userPath("s.rsm") + ":\r\n"),
            std::string::npos)
            << message;
        EXPECT_NE(message.find(c.cause), std::string::npos) << message;
    }
    // A missing file has its own message, with no line number.
    EXPECT_EQ(errorOf([&] { TScriptFile::load(tree.userPath("none.rsm"), *commands); }),
              "(TfrmScriptShop.LoadScript) there is no script file named: \r\n" + tree.userPath("none.rsm"));
}

TEST_F(ScriptFileTest, SavesChainByChainAndKeepsTheBackup) {
    TScriptDocument document;
    document.newCommandBlock("start").isSpecial = true;
    // The trash block is special too, so it is not written.
    document.newCommandBlock("trash").isSpecial = true;
    // Keys sort a, b, c, z; the playing chain is z -> a, a floating chain c -> b.
    for (const char* id : {"z", "a", "c", "b"}) {
        TCommandBlock& block = document.newCommandBlock(id);
        block.commandName = "Walk";
        block.modifiedWaitTime = 100;
    }
    document.attachSouthToNorth("z", "start");
    document.attachSouthToNorth("a", "z");
    document.attachSouthToNorth("b", "c");
    const std::string file = tree.userPath("out.rsm");
    // The old contents must survive as out.~rsm once the save has replaced the file.
    tree.write(tree.userPath("out.rsm"), "previous\r\n");
    TScriptFile::save(document, false, file);

    const TDynamicStringArray lines = readTextLines(file);
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "VRX_SCRIPT_SETTINGS, loop=false, -1, -1, -1, -1, , , , , -1, ");
    std::vector<std::string> order;
    for (size_t i = 1; i < lines.size(); ++i) {
        order.push_back(lines[i].substr(0, 1));
    }
    EXPECT_EQ(order, (std::vector<std::string>{"z", "a", "c", "b"}));
    EXPECT_EQ(tree.read(tree.userPath("out.~rsm")), "previous\r\n");

    // Read back, it is the same script.
    const TScriptFileContent again = TScriptFile::load(file, *commands);
    // Trash was never written, so it is removed before comparing. Load adds a start block, so both
    // documents have one.
    document.Delete("trash");
    EXPECT_TRUE(again.document->Equals(&document));
    EXPECT_EQ(again.document->findByIDOrDie("a", "test").northLink, "z");
    EXPECT_EQ(again.document->findByIDOrDie("b", "test").northLink, "c");
}

TEST_F(ScriptFileTest, ALinkCycleIsWrittenOnce) {
    TScriptDocument document;
    document.newCommandBlock("start").isSpecial = true;
    for (const char* id : {"p", "q"}) {
        document.newCommandBlock(id).commandName = "Turn";
    }
    document.attachSouthToNorth("q", "p");
    document.attachSouthToNorth("p", "q");
    // The cycle p and q is attached to nothing. The output is the settings line plus each block
    // once, which makes three lines.
    EXPECT_EQ(TScriptFile::toLines(document, true).size(), 3u);
}

TEST_F(ScriptFileTest, BlocksThatCannotPlayAreRefusedNamingTheFileAndLine) {
    const std::string settings = "VRX_SCRIPT_SETTINGS, loop=false, -1, -1, -1, -1, , , , , -1, \r\n";
    const std::string walk = "Walk_0, Walk, 25, 65, 300, 23, start, , , , 2500, \r\n";
    // A chain closing on itself: P and Q below each other.
    const std::string cycle = "P, Turn, 25, 88, 300, 23, Q, Q, , , 100, \r\n"
                              "Q, Turn, 25, 99, 300, 23, P, P, , , 100, \r\n";
    // Each case's line is the file line of the block the fault is reported at. Turn_9 is a
    // dangling link. Turn_1 names Walk_0 as the block above it, but Walk_0 names no block below.
    // Both 2147483647 and -99999 are outside the allowed wait range. A trigger path that leaves
    // the folder is refused.
    const struct {
        std::string blocks;
        int line;
        std::string cause;
    } cases[] = {
        {walk + cycle, 3, "The blocks below P form a loop."},
        {"Walk_0, Walk, 25, 65, 300, 23, start, Turn_9, , , 2500, \r\n", 2,
         "The block Walk_0 is linked to Turn_9, which is not in the file."},
        {walk + "Turn_1, Turn, 25, 88, 300, 23, Walk_0, , , , 100, \r\n", 3,
         "The links between the blocks Turn_1 and Walk_0 do not match."},
        {"Walk_0, Walk, 25, 65, 300, 23, start, , , , 2147483647, \r\n", 2,
         "The wait time of the block Walk_0 is out of range."},
        {walk + "Turn_1, Turn, 25, 88, 300, 23, , , , , -99999, \r\n", 3,
         "The wait time of the block Turn_1 is out of range."},
        // Found at the second block in the order of their names.
        {walk + "Turn_1, Turn, 25, 88, 300, 23, start, , , , 100, \r\n", 2,
         "More than one block hangs below the start block."},
        {walk + "Turn_1, Turn, 25, 88, 300, 23, , , , , 100, ../x.rsm\r\n", 3,
         "The block Turn_1 names a trigger script that is not a plain script file name."},
    };
    for (const auto& c : cases) {
        const std::string message = errorOf([&] { load(settings + c.blocks); });
        EXPECT_EQ(message, "(TScriptFile.load) Line " + std::to_string(c.line) + " of the script file " +
                               tree.userPath("s.rsm") + ":\r\n" + c.cause);
    }
    // Looping, a chain closing on itself plays as the loop would.
    EXPECT_EQ(errorOf([&] { load(std::string(kSettings) + "\r\n" + walk + cycle); }), "(no error)");
}
