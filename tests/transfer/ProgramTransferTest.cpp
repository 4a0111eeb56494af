#include "ProgramTransfer.h"
#include "CodeTable.h"
#include "RecordingDevice.h"
#include "RobosapienCommands.h"
#include "ScriptDocument.h"
#include "ScriptDocumentLock.h"
#include "TempTree.h"
#include "TransmitObject.h"

#include "ErrorOf.h"

#include <gtest/gtest.h>

#include <functional>

using namespace quillon;
using quillon::testbed::errorOf;
using quillon::testbed::TempTree;
using quillon::testbed::TRecordingDevice;

namespace {

// A host that waits no time at all and records what the window would show.
struct RecordingHost : TTransferHost {
    std::vector<std::string> statuses;
    std::vector<int> pauses;
    std::vector<std::string> steps;
    std::function<void()> onMessages;
    std::function<void()> onPause;

    void displayStatus(const std::string& text) override { statuses.push_back(text); }
    void showStep(int step, int count, const std::string& command) override {
        steps.push_back(std::to_string(step) + "/" + std::to_string(count) + " " + command);
    }
    void pause(int milliseconds) override {
        pauses.push_back(milliseconds);
        if (onPause) {
            onPause();
        }
    }
    void processMessages() override {
        if (onMessages) {
            onMessages();
        }
    }
};

// The factory Robosapien V1 and its LEGO code table, with a script built block by block.
class ProgramTransferTest : public ::testing::Test {
protected:
    ProgramTransferTest() {
        tree.copyFolders(QUILLON_BIN_DIR, {"codes", "graphics"});
        commands = std::make_unique<TRobosapienCommands>("ROBOSAPIEN_V1",
                                                         tree.path("codes/ROBOSAPIEN_V1-codes.txt"));
        codes = TCodeTable(tree.path("codes/"), tree.path("codes/ROBOSAPIEN_V1-lego-serial.txt"));
        transmitter = std::make_unique<TTransmitObject>(&device, *commands);
        document.newCommandBlock(TScriptDocument::kStartBlockID).isSpecial = true;
    }

    // Appends blocks of these commands to the playing chain, each with the given wait time.
    void script(const std::vector<std::string>& names, int32_t waitTime = -1) {
        std::string above = TScriptDocument::kStartBlockID;
        while (!document.findByIDOrDie(above, "test").southLink.empty()) {
            above = document.findByIDOrDie(above, "test").southLink;
        }
        for (const std::string& name : names) {
            const std::string id = name + "_" + std::to_string(document.count());
            TCommandBlock& block = document.newCommandBlock(id);
            block.commandName = name;
            block.modifiedWaitTime = waitTime;
            document.attachSouthToNorth(id, above);
            above = id;
        }
    }

    TProgramTransfer transfer(bool hasProgramWait = false) {
        TRobot robot{"ROBOSAPIEN_V1", 2, hasProgramWait, false};
        return TProgramTransfer(*transmitter, *commands, codes, robot, document, lock, host);
    }

    TempTree tree;
    std::unique_ptr<TRobosapienCommands> commands;
    TCodeTable codes;
    TRecordingDevice device;
    std::unique_ptr<TTransmitObject> transmitter;
    TScriptDocument document;
    TScriptDocumentLock lock;
    RecordingHost host;
};

const TTransferTarget kLeftSensor{"Program_Left_Sensor", "Program_Play", 6, {}};

std::vector<std::string> repeated(const std::string& name, size_t count) {
    return std::vector<std::string>(count, name);
}

} // namespace

TEST_F(ProgramTransferTest, CountsAndOrderOfASensorProgram) {
    struct Case {
        size_t blocks;
        std::vector<std::string> sent;
    };
    const std::vector<Case> cases{
        // Ten blocks fill the six steps: the robot leaves programming mode by itself.
        {10, {"Reset", "Program_Left_Sensor", "Burp", "Burp", "Burp", "Burp", "Burp", "Burp"}},
        {3, {"Reset", "Program_Left_Sensor", "Burp", "Burp", "Burp", "Program_Play"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.blocks);
        document.Clear();
        document.newCommandBlock(TScriptDocument::kStartBlockID).isSpecial = true;
        script(repeated("Burp", c.blocks));
        const size_t before = device.sent().size();
        TProgramTransfer run = transfer();
        run.transferProgram(kLeftSensor);
        std::vector<std::string> sent = device.names();
        sent.erase(sent.begin(), sent.begin() + static_cast<std::ptrdiff_t>(before));
        EXPECT_EQ(sent, c.sent);
        EXPECT_EQ(run.stepsSent(), static_cast<int>(std::min<size_t>(c.blocks, 6)));
        EXPECT_FALSE(run.transferActive());
    }
    // Each step went out once, whatever the command's own repeat count; the program command and
    // every step are followed by five seconds, the reset by its own wait.
    EXPECT_EQ(device.sent().back().repeatCount, 1);
    EXPECT_EQ(host.pauses.back(), 5000);
    EXPECT_EQ(host.pauses.front(), commands->getCommandByName("Reset").defaultWaitTime);
    EXPECT_EQ(host.steps.back(), "3/3 Burp");
    EXPECT_EQ(host.statuses.back(), "");
    EXPECT_NE(std::find(host.statuses.begin(), host.statuses.end(), "Sending program step #2 out of 3"),
              host.statuses.end());
    // The lock was released.
    lock.acquire();
    lock.release();
}

TEST_F(ProgramTransferTest, WaitBlocksBecomeStopsOnlyWithAProgramWait) {
    script({"Burp", "Wait", "Burp"}, 7000);
    transfer(true).transferProgram(kLeftSensor);
    EXPECT_EQ(device.names(), (std::vector<std::string>{"Reset", "Program_Left_Sensor", "Burp", "Stop",
                                                        "Stop", "Stop", "Burp", "Program_Play"}));
    const std::vector<int> stopPauses(host.pauses.begin() + 3, host.pauses.begin() + 6);
    EXPECT_EQ(stopPauses, (std::vector<int>{3000, 3000, 3000}));

    // A wait of nothing sends nothing; without a program wait the wait block has no code and is
    // skipped, counting no step.
    for (const bool programWait : {true, false}) {
        document.Clear();
        document.newCommandBlock(TScriptDocument::kStartBlockID).isSpecial = true;
        script({"Burp", "Wait", "Burp"}, programWait ? 0 : 7000);
        const size_t before = device.sent().size();
        TProgramTransfer run = transfer(programWait);
        run.transferProgram(kLeftSensor);
        EXPECT_EQ(run.stepsSent(), 2);
        EXPECT_EQ(device.sent().size() - before, 5u); // reset, program, two Burps, exit
    }
}

TEST_F(ProgramTransferTest, StopsOnceTheWaitFillsTheSlot) {
    script({"Burp", "Burp", "Burp", "Burp", "Wait", "Burp"}, 7000);
    TProgramTransfer run = transfer(true);
    run.transferProgram(kLeftSensor);
    // Four blocks and two of the three stops fill the six steps: no exit, no last block.
    EXPECT_EQ(run.stepsSent(), 6);
    EXPECT_EQ(device.names().back(), "Stop");
    EXPECT_EQ(device.sent().size(), 2u + 6u);
}

TEST_F(ProgramTransferTest, AbortEndsBeforeTheNextStepAndStillLeavesProgrammingMode) {
    script(repeated("Burp", 5));
    TProgramTransfer run = transfer();
    int pausesSeen = 0;
    // Stop pressed during the pause after the second step.
    host.onPause = [&] {
        if (++pausesSeen == 4) { // reset, program command, step 1, step 2
            run.abort();
        }
    };
    run.transferProgram(kLeftSensor);
    EXPECT_EQ(device.names(),
              (std::vector<std::string>{"Reset", "Program_Left_Sensor", "Burp", "Burp", "Program_Play"}));
    EXPECT_NE(
        std::find(host.statuses.begin(), host.statuses.end(), "Aborting program transfer, please wait..."),
        host.statuses.end());

    // Aborted before programming mode: nothing but the exit goes out after the reset.
    TProgramTransfer early = transfer();
    host.onPause = nullptr;
    host.onMessages = [&] {
        early.abort();
    };
    const size_t before = device.sent().size();
    early.transferProgram(kLeftSensor);
    EXPECT_EQ(device.sent().size() - before, 2u);
    EXPECT_EQ(device.names().back(), "Program_Play");
}

TEST_F(ProgramTransferTest, AFailingStepStillSendsTheExitAndReleasesTheLock) {
    script({"Burp", "Burp"});
    document.findByIDOrDie("Burp_2", "test").commandName = "Moonwalk";
    TProgramTransfer run = transfer();
    EXPECT_EQ(errorOf([&] { run.transferProgram(kLeftSensor); }),
              "(TfrmTransfer.countActualStepsInScript) Unable to find a command named:Moonwalk.");
    EXPECT_EQ(device.names().back(), "Program_Play");
    EXPECT_FALSE(run.transferActive());
    lock.acquire();
    lock.release();

    // A script without blocks is refused before anything is sent.
    document.Clear();
    document.newCommandBlock(TScriptDocument::kStartBlockID).isSpecial = true;
    const size_t before = device.sent().size();
    EXPECT_NE(errorOf([&] { transfer().transferProgram(kLeftSensor); }), "(no error)");
    EXPECT_EQ(device.sent().size(), before);
}

TEST_F(ProgramTransferTest, ClearSendsTheSequenceWithItsPausesAndStatuses) {
    const auto& slots = TProgramTransfer::programSlots();
    const auto reptile = std::find_if(slots.begin(), slots.end(),
                                      [](const TProgramSlot& s) { return s.robotName == "ROBOREPTILE_V1"; });
    ASSERT_NE(reptile, slots.end());
    EXPECT_EQ(reptile->target.maximumSteps, 20);
    const auto left = std::find_if(slots.begin(), slots.end(), [](const TProgramSlot& s) {
        return s.clearButtonName == "cmdLeftTouchClear";
    });
    transfer().clearProgram(left->clearSequence);
    EXPECT_EQ(device.names(), (std::vector<std::string>{"Reset", "Program_Left_Sensor", "Program_Play"}));
    EXPECT_EQ(std::vector<int>(host.pauses.begin() + 1, host.pauses.end()), (std::vector<int>{3000, 3000}));
    EXPECT_EQ(reptile->clearSequence.finalStatus, "Program Cleared ...");
    EXPECT_EQ(reptile->clearSequence.steps.at(1).status, "Clearing program ...");
}

TEST_F(ProgramTransferTest, SlotsWhoseCommandsHaveNoCodeAreKnown) {
    // Every Robosapien V1 slot can be filled.
    for (const TProgramSlot& slot : TProgramTransfer::programSlots()) {
        if (slot.robotName == "ROBOSAPIEN_V1") {
            EXPECT_TRUE(TProgramTransfer::commandsWithoutCode(TProgramTransfer::commandsOfSlot(slot),
                                                              *commands, codes)
                            .empty())
                << slot.buttonName;
        }
    }
    // Wait has the code "none"; a name the robot lacks has none at all.
    EXPECT_EQ(TProgramTransfer::commandsWithoutCode({"Burp", "Wait", "Program_Vision"}, *commands, codes),
              (std::vector<std::string>{"Wait", "Program_Vision"}));
    const TRobosapienCommands v2("ROBOSAPIEN_V2", tree.path("codes/ROBOSAPIEN_V2-codes.txt"));
    const TCodeTable v2Codes(tree.path("codes/"), tree.path("codes/ROBOSAPIEN_V2-lego-serial.txt"));
    EXPECT_EQ(TProgramTransfer::commandsWithoutCode(
                  {"Program_Master", "Program_Exit", "Program_Clear", "Stop"}, v2, v2Codes),
              (std::vector<std::string>{"Program_Master", "Program_Exit", "Program_Clear"}));
}

TEST_F(ProgramTransferTest, TheWorkshopMayTakeTheScriptWhileTheTransferWaits) {
    script(repeated("Burp", 3));
    // The workshop draws and edits the script while the transfer window runs its messages and pauses.
    int looks = 0;
    const auto workshopLooks = [&] {
        const TScriptDocumentLockGuard look(lock);
        ++looks;
    };
    host.onMessages = workshopLooks;
    host.onPause = workshopLooks;
    transfer().transferProgram(kLeftSensor);
    EXPECT_EQ(device.names(), (std::vector<std::string>{"Reset", "Program_Left_Sensor", "Burp", "Burp",
                                                        "Burp", "Program_Play"}));
    // Messages before programming mode and at each of the 3 steps; pauses after the reset, the programming
    // command and each step.
    EXPECT_EQ(looks, 4 + 5);
}
