/*
 * Tests for reading and writing single command blocks, for walking and editing the links of a
 * script document, and for the document lock. Two helpers serve several document tests. buildChain
 * builds a document in which the blocks a, b and c hang in turn below a special start block, and a
 * second chain x to y is attached to nothing. The lock test takes the lock on one thread and
 * releases it from another, then takes it a third time to reach its timeout.
 */
#include "ScriptDocument.h"
#include "QuillonError.h"
#include "ScriptDocumentLock.h"
#include "TempTree.h"

#include "ErrorOf.h"

#include <gtest/gtest.h>

#include <thread>

using namespace quillon;
using quillon::testbed::errorOf;
using quillon::testbed::TempTree;

namespace {

// start -> a -> b -> c, plus a floating chain x -> y.
void buildChain(TScriptDocument& document) {
    // The start block is marked special, so it does not count as script content and is not written
    // to a file.
    document.newCommandBlock("start").isSpecial = true;
    for (const char* id : {"a", "b", "c", "x", "y"}) {
        document.newCommandBlock(id).commandName = "Walk";
    }
    // The first argument is hung below the second, so start, a, b and c form one chain from top to
    // bottom.
    document.attachSouthToNorth("a", "start");
    document.attachSouthToNorth("b", "a");
    document.attachSouthToNorth("c", "b");
    document.attachSouthToNorth("y", "x");
}

// Turns block pointers into their IDs, so a whole chain can be compared as a list of strings.
std::vector<std::string> ids(const std::vector<TCommandBlock*>& blocks) {
    std::vector<std::string> result;
    for (const TCommandBlock* block : blocks) {
        result.push_back(block->blockID);
    }
    return result;
}

} // namespace

TEST(CommandBlockTest, TextFormWithAndWithoutTriggerScript) {
    TCommandBlock block;
    // The fields are ID, command, left, top, width, height, north link, south link, two empty
    // fields, wait time and trigger script. The field after the size, start here, becomes the
    // north link, and Turn_1 becomes the south link.
    block.loadFromString("Walk_0, Walk, 25, 65, 300, 23, start, Turn_1, , , 2500, ");
    EXPECT_EQ(block.blockID, "Walk_0");
    EXPECT_EQ((std::array{block.left, block.top, block.width, block.height}), (std::array{25, 65, 300, 23}));
    EXPECT_EQ(block.southLink, "Turn_1");
    EXPECT_EQ(block.modifiedWaitTime, 2500);
    EXPECT_EQ(block.saveToString(), "Walk_0, Walk, 25, 65, 300, 23, start, Turn_1, , , 2500, ");

    TCommandBlock trigger;
    trigger.loadFromString("T_3, trigger_ROBOSAPIEN_V2, 25, 88, 300, 23, Walk_0, , , , 1000, dance.rsm");
    EXPECT_EQ(trigger.triggerScript, "dance.rsm");
    // Eleven fields are also accepted. Without the last field the trigger script comes back empty.
    trigger.loadFromString("T_3, trigger_ROBOSAPIEN_V2, 25, 88, 300, 23, Walk_0, , , , 1000");
    EXPECT_EQ(trigger.triggerScript, "");

    // The two-argument constructor makes the settings line. It puts the setting in the command
    // field and -1 in each number field.
    EXPECT_EQ(TCommandBlock("loop", "false").saveToString(),
              "VRX_SCRIPT_SETTINGS, loop=false, -1, -1, -1, -1, , , , , -1, ");
}

TEST(CommandBlockTest, WrongFieldCountsAndNumbersRaise) {
    TCommandBlock block;
    // Ten fields and thirteen fields are both refused, so only eleven or twelve fields load.
    const std::string ten = "a, Walk, 1, 2, 3, 4, , , , 5";
    const std::string thirteen = "a, Walk, 1, 2, 3, 4, , , , , 5, x.rsm, extra";
    for (const std::string& line : {ten, thirteen}) {
        EXPECT_EQ(errorOf([&] { block.loadFromString(line); }),
                  "(TfrmMain.LoadFromString) invalid number of fields in the load string: \r\n --> " + line);
    }
    // A field that should be a number but is not gives the number parser's message, not the
    // field-count message.
    EXPECT_EQ(errorOf([&] { block.loadFromString("a, Walk, left, 2, 3, 4, , , , , 5"); }),
              "(myVal) illegal string.");
}

// The clone keeps neither the south link nor the trigger script, yet Equals still holds, so Equals
// does not compare them. A change to the wait time does break equality.
TEST(CommandBlockTest, EqualsAndCloneIgnoreLinks) {
    TCommandBlock block;
    block.loadFromString("Walk_0, Walk, 25, 65, 300, 23, start, Turn_1, , , 2500, x.rsm");
    const auto copy = block.Clone();
    EXPECT_TRUE(copy->Equals(block));
    EXPECT_EQ(static_cast<TCommandBlock&>(*copy).southLink, "");
    EXPECT_EQ(static_cast<TCommandBlock&>(*copy).triggerScript, "");
    static_cast<TCommandBlock&>(*copy).modifiedWaitTime = 1;
    EXPECT_FALSE(copy->Equals(block));
}

TEST(ScriptDocumentTest, LoadsTheSettingsLineAndRefusesCaseTwins) {
    TScriptDocument document;
    // Read by the document itself, the settings line becomes an ordinary block with the setting in
    // commandName.
    document.loadFromString("VRX_SCRIPT_SETTINGS, loop=false, -1, -1, -1, -1, , , , , -1, \r\n");
    ASSERT_EQ(document.count(), 1);
    EXPECT_EQ(document.getCommandBlockByIndex(0).commandName, "loop=false");
    document.newCommandBlock("Walk_0");
    // Duplicate IDs are found without regard to letter case, so WALK_0 clashes with Walk_0.
    EXPECT_THROW(document.newCommandBlock("WALK_0"), EQuillonError);
}

TEST(ScriptDocumentTest, ChainWalks) {
    TScriptDocument document;
    buildChain(document);
    // The first block is the one below start, not start itself.
    EXPECT_EQ(document.getFirstCommandBlockName(), "a");
    EXPECT_EQ(document.endOfSouthernChain("start"), "c");
    EXPECT_EQ(document.endOfNorthernChain("c"), "a");
    EXPECT_EQ(ids(document.southernChainGang("start")), (std::vector<std::string>{"a", "b", "c"}));
    // A chain attached to nothing is walked from its own head.
    EXPECT_EQ(ids(document.southernChainGang("x")), (std::vector<std::string>{"x", "y"}));
    EXPECT_EQ(document.getConnectionPoint("b", 0), "a");
    EXPECT_EQ(document.getConnectionPoint("b", 1), "c");
    // Index 0 gives the block above and index 1 the block below. An empty ID gives an empty answer
    // rather than an error, while an unknown ID raises an error naming the caller.
    EXPECT_EQ(document.getConnectionPoint("", 1), "");
    EXPECT_EQ(errorOf([&] { document.getConnectionPoint("q", 1); }),
              "(TScriptDocument.findByIDOrDie -> getConnectionPoint) Unable to find a command block with the "
              "ID: q.");
    EXPECT_FALSE(document.isEmptyScript());
}

TEST(ScriptDocumentTest, OnlySpecialBlocksAndFloatingChains) {
    TScriptDocument document;
    document.newCommandBlock("start").isSpecial = true;
    // With nothing below it, start is the end of its own chain. A document with only special
    // blocks counts as empty.
    EXPECT_EQ(document.endOfSouthernChain("start"), "start");
    EXPECT_TRUE(document.isEmptyScript());
    document.newCommandBlock("x");
    // A block not hung below start is not the first block.
    EXPECT_EQ(document.getFirstCommandBlockName(), "");
}

TEST(ScriptDocumentTest, WalksEndOnCyclesFromAFile) {
    TScriptDocument document;
    // Each block names both of the others as its links, so the south links run a to b to c to a,
    // and the north links run a to c to b to a. Each walk stops before it reaches a block a second
    // time. Going south from a gives a, b, c, ending at c. Going north from a ends at b.
    document.loadFromString("a, Walk, 0, 0, 1, 1, c, b, , , 10, \n"
                            "b, Walk, 0, 0, 1, 1, a, c, , , 10, \n"
                            "c, Walk, 0, 0, 1, 1, b, a, , , 10, \n");
    EXPECT_EQ(ids(document.southernChainGang("a")), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(document.endOfSouthernChain("a"), "c");
    EXPECT_EQ(document.endOfNorthernChain("a"), "b");
}

TEST(ScriptDocumentTest, DeletingDetachesTheNeighbours) {
    TScriptDocument document;
    buildChain(document);
    // Deleting b clears the links that a and c held to it, so both chains now end where b was.
    document.Delete("b");
    EXPECT_EQ(document.findByIDOrDie("a", "test").southLink, "");
    EXPECT_EQ(document.findByIDOrDie("c", "test").northLink, "");
    EXPECT_EQ(document.findByIDOrNil("b"), nullptr);
}

TEST(ScriptDocumentTest, SpecialBlocksAreNeverWritten) {
    TempTree tree;
    TScriptDocument document;
    buildChain(document);
    // Only the five blocks that are not special are written.
    document.SaveToFile(tree.userPath("s.rsm"));
    TScriptDocument loaded;
    loaded.LoadFromFile(tree.userPath("s.rsm"));
    EXPECT_EQ(loaded.count(), 5);
    EXPECT_EQ(loaded.findByIDOrNil("start"), nullptr);
    // The loaded document has no start block, yet a is still reported as the first block.
    EXPECT_EQ(loaded.getFirstCommandBlockName(), "a");
}

TEST(ScriptDocumentLockTest, ASecondTakerWaitsAndTimesOut) {
    // A second acquire on the same thread waits until another thread releases the lock. A third
    // acquire times out after at least five seconds and raises the named error.
    TScriptDocumentLock lock;
    lock.acquire();
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        lock.release();
    });
    lock.acquire(); // waits for the other thread's release
    releaser.join();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(
        errorOf([&] { lock.acquire(); }),
        "(TfrmScriptShop.setLockScriptDocument) Time out occurred while waiting for the script document lock "
        "object.");
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    lock.release();
}
