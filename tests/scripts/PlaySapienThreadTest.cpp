/*
 * Tests a playback engine thread that walks a chain of command blocks in a script document, sends
 * each command through a recording transmit device, and posts progress messages to a recording
 * window. The fixture writes a temporary tree with a bitmap, a robot list and a command table. It
 * builds the world, the command set and the transmitter, and seeds the document with a special
 * start block. Each test chains blocks under that block, starts the engine and then drives it
 * through its setters. Timing is checked from the device's timestamped transmissions, and
 * exceptions raised on the worker are collected by a handler so tests can assert on them.
 */
#include "PlaySapienThread.h"
#include "DataLayout.h"
#include "InstanceMessenger.h"
#include "InstanceWorld.h"
#include "PassParameters.h"
#include "RecordingDevice.h"
#include "RecordingMessageTarget.h"
#include "RobosapienCommands.h"
#include "RobotList.h"
#include "ScriptDocument.h"
#include "ScriptDocumentLock.h"
#include "SharedConstants.h"
#include "TempTree.h"
#include "TransmitObject.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

using namespace quillon;
using namespace quillon::testbed;
using namespace std::chrono_literals;

namespace {

// Command table for robot TOY: one group row, then item rows whose eighth field is either none (a
// plain command) or a special behaviour (stop, again, wait_for_trigger, ignore_on/off,
// trigger_TOY/OTHER) that the tests below exercise. Walk is the only row with 2500 and false where
// the others have 100 and true, and the tests treat it as the long command that cannot be
// interrupted.
const char* const kCommands =
    "GROUP: Moves, Moves, 1, All, clLime, Moves, g.bmp, MOVES\n"
    "ITEM: Walk, 2500, Walk, WALK, Moves, 0, false, none, 1, true\n"
    "ITEM: Turn, 1000, Turn, TURN, Moves, 0, true, none, 1, true\n"
    "ITEM: Wave, 100, Wave, WAVE, Moves, 0, true, none, 1, true\n"
    "ITEM: Stop, 100, Stop, STOP, Moves, 0, true, stop, 1, true\n"
    "ITEM: Again, 100, Again, AGAIN, Moves, 0, true, again, 1, true\n"
    "ITEM: Hold, 100, Hold, HOLD, Moves, 0, true, wait_for_trigger, 1, true\n"
    "ITEM: Ignore_On, 100, Ignore On, IGNORE ON, Moves, 0, true, ignore_on, 1, true\n"
    "ITEM: Ignore_Off, 100, Ignore Off, IGNORE OFF, Moves, 0, true, ignore_off, 1, true\n"
    "ITEM: Trigger_Toy, 100, Trigger Toy, TRIGGER TOY, Moves, 0, true, trigger_TOY, 1, true\n"
    "ITEM: Trigger_Other, 100, Trigger, TRIGGER, Moves, 0, true, trigger_OTHER, 1, true\n"
    "ITEM: Cont, 100, Cont, CONT, Moves, 0, true, none, 1, true\n"
    "ITEM: Single, 100, Single, SINGLE, Moves, 0, true, none, 1, true\n"
    "ITEM: Last, 100, Last, LAST, Moves, 0, true, none, 1, true\n";

// The engine holds references to the document, command set, transmitter, lock, messenger and
// workshop, all declared before it, so they outlive the engine thread.
class PlaySapienThreadTest : public ::testing::Test {
protected:
    PlaySapienThreadTest() {
        // The group row names g.bmp, so a file of that name is written under graphics.
        tree.write("graphics/g.bmp", "BM");
        // TOY is this instance's robot and OTHER a second robot, which the trigger test uses as a
        // broadcast target.
        tree.write("codes/ROBOT-LIST.TXT",
                   "1,ROBOT_ID_ALL,false,false\n5,TOY,false,false\n6,OTHER,false,false\n");
        tree.write("codes/TOY-codes.txt", kCommands);
        world = std::make_unique<TInstanceWorld>("TOY", 100);
        commands = std::make_unique<TRobosapienCommands>("TOY", tree.path("codes/TOY-codes.txt"));
        // Every transmission goes to the recording device, which keeps the command name, the
        // repeat count and the time sent.
        transmit = std::make_unique<TTransmitObject>(&device, *commands);
        // Chains hang from this block, and document.getFirstCommandBlockName() is what play()
        // starts from.
        document.newCommandBlock("start").isSpecial = true;
        // The handler runs on the worker thread, so errors is only touched under errorMutex.
        setWorkerExceptionHandler([this](const std::string& message) {
            const std::lock_guard lock(errorMutex);
            errors.push_back(message);
        });
    }

    ~PlaySapienThreadTest() override {
        // The engine is destroyed before the handler is removed, so an exception raised while the
        // thread shuts down still lands in errors while this object is alive.
        engine.reset();
        setWorkerExceptionHandler(nullptr);
    }

    // Blocks b0, b1, … under the start block.
    void chain(const std::vector<std::pair<std::string, int>>& blocks,
               const std::string& triggerScript = {}) {
        // Each new block is attached south of the previous one, starting at the start block;
        // {{"Wave",250},{"Turn",100}} gives start → b0 (Wave, wait 250) → b1 (Turn, wait 100).
        std::string north = TScriptDocument::kStartBlockID;
        for (size_t i = 0; i < blocks.size(); ++i) {
            TCommandBlock& block = document.newCommandBlock("b" + std::to_string(i));
            block.commandName = blocks[i].first;
            block.modifiedWaitTime = blocks[i].second;
            block.triggerScript = triggerScript;
            document.attachSouthToNorth(block.blockID, north);
            north = block.blockID;
        }
    }

    // The engine posts one WM_PLAY_HAS_ENDED on start, so every later waitFor on that message in a
    // test asks for a count of 2 or more.
    void startEngine() {
        engine = std::make_unique<TPlaySapienThread>(document, *commands, *transmit, documentLock,
                                                     &world->messenger);
        engine->setWorkshopWindow(&workshop);
        engine->start();
        // A fresh engine with nothing to play ends "playing" at once.
        ASSERT_TRUE(workshop.waitFor(WM_PLAY_HAS_ENDED, 1, 2s));
    }

    // Halt is cleared last, after the starting block and the loop flag are already in place.
    void play(bool loop = false) {
        engine->setCurrentBlockName(document.getFirstCommandBlockName());
        engine->setLoopPlay(loop);
        engine->setHaltPlay(false);
    }

    // Returns a copy taken under the lock, so the caller can inspect it while the worker may still
    // append.
    std::vector<std::string> errorsSoFar() {
        const std::lock_guard lock(errorMutex);
        return errors;
    }

    TempTree tree;
    std::unique_ptr<TInstanceWorld> world;
    std::unique_ptr<TRobosapienCommands> commands;
    TRecordingDevice device;
    std::unique_ptr<TTransmitObject> transmit;
    TScriptDocument document;
    TScriptDocumentLock documentLock;
    TRecordingMessageTarget workshop;
    std::unique_ptr<TPlaySapienThread> engine;
    std::mutex errorMutex;
    std::vector<std::string> errors;
};

// Difference of two transmission timestamps in milliseconds, for example about 250 when a Wave
// block's wait is 250.
double msBetween(const TRecordingDevice::Transmission& a, const TRecordingDevice::Transmission& b) {
    return std::chrono::duration<double, std::milli>(b.when - a.when).count();
}

} // namespace

// Wave's wait of 250 ms must set the gap to Turn within [249, 350). Each block produces one
// highlight message, and the engine ends in psStopped.
TEST_F(PlaySapienThreadTest, PlaysTheChainWithItsWaitsThenEnds) {
    chain({{"Wave", 250}, {"Turn", 100}});
    startEngine();
    play();
    ASSERT_TRUE(workshop.waitFor(WM_PLAY_HAS_ENDED, 2, 3s));
    const auto sent = device.sent();
    ASSERT_EQ(device.names(), (std::vector<std::string>{"Wave", "Turn"}));
    EXPECT_GE(msBetween(sent[0], sent[1]), 249.0);
    EXPECT_LT(msBetween(sent[0], sent[1]), 350.0);
    EXPECT_EQ(workshop.countOf(WM_HIGHLIGHT_CURRENT_BLOCK), 2u);
    EXPECT_EQ(engine->playState(), TPlaySapienThread::psStopped);
}

// With looping on, the chain restarts after Turn; the first five transmissions must alternate,
// after which halt stops the loop.
TEST_F(PlaySapienThreadTest, LoopingReturnsToTheTopUntilStopped) {
    chain({{"Wave", 50}, {"Turn", 50}});
    startEngine();
    play(true);
    ASSERT_TRUE(device.waitForCount(5, 3s));
    engine->setHaltPlay(true);
    const auto names = device.names();
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 5),
              (std::vector<std::string>{"Wave", "Turn", "Wave", "Turn", "Wave"}));
}

// An Again block with no earlier command sends Stop, and the later Again block resends Turn.
TEST_F(PlaySapienThreadTest, AgainRepeatsThePreviousCommandAndStopsWhenFirst) {
    chain({{"Again", 50}, {"Turn", 50}, {"Again", 300}, {"Wave", 10}});
    startEngine();
    play();
    ASSERT_TRUE(workshop.waitFor(WM_PLAY_HAS_ENDED, 2, 3s));
    const auto sent = device.sent();
    ASSERT_EQ(device.names(), (std::vector<std::string>{"Stop", "Turn", "Turn", "Wave"}));
    // The repeated Turn keeps Turn's own wait (50 ms), not the again block's (300 ms).
    EXPECT_LT(msBetween(sent[2], sent[3]), 250.0);
}

TEST_F(PlaySapienThreadTest, WaitForTriggerHoldsUntilALiveTrigger) {
    chain({{"Wave", 10}, {"Hold", 10}, {"Turn", 10}});
    startEngine();
    play();
    // The Hold block pauses play after Wave, and 100 ms later Turn still has not been sent.
    ASSERT_TRUE(workshop.waitFor(WM_PAUSE_PLAY, 1, 2s));
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(device.names(), std::vector<std::string>{"Wave"});
    // A live trigger posts WM_RESUME_PLAY, but play only continues once the pause flag is cleared.
    engine->setPlayCommandNow("Trigger_Other");
    ASSERT_TRUE(workshop.waitFor(WM_RESUME_PLAY, 1, 2s));
    engine->setPausePlay(false); // what the workshop does on WM_RESUME_PLAY
    ASSERT_TRUE(device.waitForCount(2, 2s));
    EXPECT_EQ(device.names(), (std::vector<std::string>{"Wave", "Turn"}));
}

TEST_F(PlaySapienThreadTest, LiveCommandEndsTheScriptWithAStopFirstWhenNeeded) {
    chain({{"Walk", 2000}, {"Turn", 10}});
    startEngine();
    play();
    ASSERT_TRUE(device.waitForCount(1, 2s));
    // Walk takes 2.5 s and cannot be interrupted: the robot is stopped before the live command.
    engine->setPlayCommandNow("Wave");
    // The live command ends the script, which is the second ended message.
    ASSERT_TRUE(workshop.waitFor(WM_PLAY_HAS_ENDED, 2, 2s));
    ASSERT_TRUE(device.waitForCount(3, 2s));
    EXPECT_EQ(device.names(), (std::vector<std::string>{"Walk", "Stop", "Wave"}));
    // The extra 100 ms shows that the rest of the chain (Turn) is never played.
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(device.sent().size(), 3u);
    // Wave is interruptible: no stop before the next one.
    engine->setContinuousPlayCommandNow("Turn");
    ASSERT_TRUE(device.waitForCount(4, 2s));
    EXPECT_EQ(device.sent()[3].command, "Turn");
    // A continuous live command is sent with repeat count -1, where the single commands in the
    // slot test below carry 1.
    EXPECT_EQ(device.sent()[3].repeatCount, -1);
}

TEST_F(PlaySapienThreadTest, IgnoreSwitchesDropLiveCommands) {
    startEngine();
    // While ignoring is on, live commands other than Ignore_Off are dropped, and Ignore_Off is
    // itself transmitted.
    engine->setPlayCommandNow("Ignore_On");
    engine->setPlayCommandNow("Ignore_On"); // replaces the first before it is taken, or repeats it
    std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(engine->getIgnoreStatus());
    engine->setPlayCommandNow("Wave");
    std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(device.sent().empty());
    engine->setPlayCommandNow("Ignore_Off");
    ASSERT_TRUE(device.waitForCount(1, 2s));
    EXPECT_FALSE(engine->getIgnoreStatus());
    engine->setPlayCommandNow("Wave");
    ASSERT_TRUE(device.waitForCount(2, 2s));
    EXPECT_EQ(device.names(), (std::vector<std::string>{"Ignore_Off", "Wave"}));
}

TEST_F(PlaySapienThreadTest, StopTransmittingClearsEvenWhileHalted) {
    startEngine();
    engine->setPlayCommandNow(STOP_TRANSMITTING);
    // Polls for up to 100 × 5 ms = 500 ms for the clear to reach the device.
    for (int i = 0; i < 100 && device.clears() == 0; ++i) {
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_EQ(device.clears(), 1);
    EXPECT_TRUE(engine->halted());
}

TEST_F(PlaySapienThreadTest, ASlowClearHoldsNoLockThatOthersNeed) {
    startEngine();
    // Clears block inside the device until released, which keeps the engine busy inside the driver
    // call.
    device.holdClears(true);
    engine->setPlayCommandNow(STOP_TRANSMITTING);
    ASSERT_TRUE(device.waitForClearStarted(2s));
    // While the driver is busy, the engine's state and the script document stay available.
    auto state = std::async(std::launch::async, [&] { return engine->playState(); });
    auto script = std::async(std::launch::async, [&] { const TScriptDocumentLockGuard guard(documentLock); });
    EXPECT_EQ(state.wait_for(1s), std::future_status::ready);
    EXPECT_EQ(script.wait_for(1s), std::future_status::ready);
    // Releasing the clear lets the engine finish, and no worker exception may have been reported.
    device.holdClears(false);
    state.wait();
    script.wait();
    EXPECT_TRUE(errorsSoFar().empty());
}

TEST_F(PlaySapienThreadTest, ScriptResetRestartsFromTheNewTopOrEndsCleanly) {
    chain({{"Walk", 5000}});
    startEngine();
    play();
    ASSERT_TRUE(device.waitForCount(1, 2s));
    {
        // The document is rebuilt under its lock, and SCRIPT_RESET_OCCURRED makes the engine
        // restart from the new first block.
        TScriptDocumentLockGuard guard(documentLock);
        document.Clear();
        document.newCommandBlock("start").isSpecial = true;
        chain({{"Wave", 10}});
        engine->setCurrentBlockName(SCRIPT_RESET_OCCURRED);
    }
    ASSERT_TRUE(workshop.waitFor(WM_PLAY_HAS_ENDED, 2, 2s));
    // Walk had not finished and cannot be interrupted, so the robot is stopped first.
    EXPECT_EQ(device.names(), (std::vector<std::string>{"Walk", "Stop", "Wave"}));

    {
        // Resetting to a document with only the start block must still end play (third ended
        // message) without errors.
        TScriptDocumentLockGuard guard(documentLock);
        document.Clear();
        document.newCommandBlock("start").isSpecial = true;
        engine->setCurrentBlockName(SCRIPT_RESET_OCCURRED);
        engine->setHaltPlay(false);
    }
    ASSERT_TRUE(workshop.waitFor(WM_PLAY_HAS_ENDED, 3, 2s));
    EXPECT_TRUE(errorsSoFar().empty());
}

TEST_F(PlaySapienThreadTest, AFailingPassIsReportedAndLiveCommandsStillWork) {
    // Fly is not in the command table, so playing its block reports the command-index error and
    // ends play.
    chain({{"Fly", 10}});
    startEngine();
    play();
    ASSERT_TRUE(workshop.waitFor(WM_PLAY_HAS_ENDED, 2, 2s));
    ASSERT_EQ(errorsSoFar(),
              std::vector<std::string>{"(TRobosapienCommands.validateCommandIndex) Invalid command index."});
    // After the failure, live commands still reach the device.
    engine->setPlayCommandNow("Wave");
    ASSERT_TRUE(device.waitForCount(1, 2s));
    EXPECT_EQ(device.names(), std::vector<std::string>{"Wave"});
}

TEST_F(PlaySapienThreadTest, TriggerBlocksBroadcastWithTheirScript) {
    // Trigger blocks send nothing to the device; each posts MSG_TRIGGER_ROBOT on the bus and
    // writes its script name into the target robot's script folder.
    chain({{"Trigger_Other", 10}, {"Trigger_Toy", 10}, {"Trigger_Other", 10}}, "wave.rsm");
    // b2's script is cleared, and its message carries lParam 0 where b0's carries 1.
    document.findByIDOrDie("b2", "test").triggerScript.clear();
    // The .keep files create the default script folders that the parameter files are written into.
    tree.write(tree.userPath("data/OTHER/script_files/default/.keep"), "");
    tree.write(tree.userPath("data/TOY/script_files/default/.keep"), "");
    startEngine();
    play();
    ASSERT_TRUE(workshop.waitFor(WM_PLAY_HAS_ENDED, 2, 2s));
    EXPECT_TRUE(device.sent().empty());
    // The bus is read under its mutex because the engine thread writes to it.
    const std::lock_guard lock(world->bus.mutex);
    ASSERT_EQ(world->bus.sent.size(), 3u);
    EXPECT_EQ(world->bus.sent[0].name, MSG_TRIGGER_ROBOT);
    EXPECT_EQ(world->bus.sent[0].wParam, 0x10006u);
    EXPECT_EQ(world->bus.sent[0].lParam, 1u);
    EXPECT_EQ(tree.read(tree.userPath("data/OTHER/script_files/default/trigger-script-parameter.txt")),
              "wave.rsm");
    // Aimed at this instance's own robot, with a script: broadcast, and this instance acts on it too.
    EXPECT_EQ(world->bus.sent[1].wParam, 0x10005u);
    EXPECT_EQ(tree.read(tree.userPath("data/TOY/script_files/default/trigger-script-parameter.txt")),
              "wave.rsm");
    EXPECT_EQ(world->bus.sent[2].lParam, 0u);
}

// The live-command slot between the main thread and the engine, hammered: a command and its mode
// always travel together, and the last command set is always delivered.
TEST_F(PlaySapienThreadTest, LiveCommandSlotHandOverIsNeverTornOrLost) {
    startEngine();
    // A million alternating sets race the engine, which may take any subset; whichever ones are
    // sent must keep their own mode, -1 for Cont and 1 for Single.
    constexpr int kHandOvers = 1'000'000;
    for (int i = 0; i < kHandOvers; ++i) {
        if (i % 2 == 0) {
            engine->setContinuousPlayCommandNow("Cont");
        } else {
            engine->setPlayCommandNow("Single");
        }
    }
    engine->setPlayCommandNow("Last");
    // Polls for up to 400 × 5 ms = 2 s until the last command sent is Last.
    for (int i = 0; i < 400 && (device.sent().empty() || device.sent().back().command != "Last"); ++i) {
        std::this_thread::sleep_for(5ms);
    }
    const auto sent = device.sent();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back().command, "Last");
    for (const auto& t : sent) {
        if (t.command == "Cont") {
            EXPECT_EQ(t.repeatCount, -1);
        } else if (t.command == "Single") {
            EXPECT_EQ(t.repeatCount, 1);
        }
    }
    // One at a time, each waited for: none may be lost.
    const size_t before = sent.size();
    // Each command is waited for before the next is set, so the count must grow by exactly one
    // each time.
    for (int i = 0; i < 2'000; ++i) {
        engine->setPlayCommandNow(i % 2 == 0 ? "Single" : "Wave");
        ASSERT_TRUE(device.waitForCount(before + static_cast<size_t>(i) + 1, 2s)) << i;
    }
}
