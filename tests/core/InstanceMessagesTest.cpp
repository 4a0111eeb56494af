/*
 * Tests how Quillon instances talk to each other, using a TInstanceWorld for robot A with process
 * ID 4242 whose bus records what is sent. The fixture's robot list gives ROBOT_ID_ALL the ID 1, A
 * 5, B 6 and C 7. The tests cover trigger labels and broadcasts, checks on trigger script names
 * read from another process's file, routing of received messages to a workshop, and the census of
 * live instances.
 */
#include "DataLayout.h"
#include "InstanceMessenger.h"
#include "InstanceWorld.h"
#include "PassParameters.h"
#include "QuillonError.h"
#include "RecordingMessageTarget.h"
#include "RobotList.h"
#include "TempTree.h"
#include "TriggerLabels.h"

#include "ErrorOf.h"

#include <gtest/gtest.h>

using namespace quillon;
using namespace quillon::testbed;
using namespace std::chrono_literals;

namespace {

class InstanceMessagesTest : public ::testing::Test {
protected:
    // The robot list is written before the world is made, so it is in place when the world is
    // created.
    InstanceMessagesTest() {
        tree.write("codes/ROBOT-LIST.TXT", "1,ROBOT_ID_ALL,false,false\n5,A,false,false\n6,B,false,false\n"
                                           "7,C,false,false\n");
        world = std::make_unique<TInstanceWorld>("A", 4242);
    }

    // Declared before world so the temporary tree exists before the world is built and outlives it
    // on destruction.
    TempTree tree;
    std::unique_ptr<TInstanceWorld> world;
};

} // namespace

TEST_F(InstanceMessagesTest, TriggerLabels) {
    EXPECT_TRUE(isTriggerRobotCommand("TRIGGER_b"));
    EXPECT_FALSE(isTriggerRobotCommand("stop"));
    EXPECT_EQ(specialUsageLabelToRobotName("trigger_B"), "B");
    // Label names match ignoring case, and the ROBOT_ID_ALL entry resolves to ID 1.
    EXPECT_EQ(specialUsageLabelToRobotID(world->robots, "trigger_ROBOT_ID_ALL"), 1);
    EXPECT_EQ(errorOf([&] { specialUsageLabelToRobotName("stop"); }),
              "(specialUsageLabelToRobotName) Not a trigger command:stop.");
    EXPECT_EQ(errorOf([&] { specialUsageLabelToRobotID(world->robots, "wave"); }),
              "(specialUsageLabelToRobotID) Not a trigger command:wave.");
    // ID 1, the all-robots ID, matches any name. A specific ID matches only its own name, ignoring
    // case.
    EXPECT_TRUE(robotIDAndNameMatch(world->robots, 1, "A"));
    EXPECT_TRUE(robotIDAndNameMatch(world->robots, 5, "a"));
    EXPECT_FALSE(robotIDAndNameMatch(world->robots, 6, "A"));
}

TEST_F(InstanceMessagesTest, TriggerBroadcastsFollowTheTargetAndScript) {
    tree.write(tree.userPath("data/B/script_files/default/.keep"), "");
    tree.write(tree.userPath("data/A/script_files/default/.keep"), "");
    world->messenger.broadcastTriggerRobotCommand("trigger_B", "wave.rsm");
    world->messenger.broadcastTriggerRobotCommand("trigger_B", "");
    world->messenger.broadcastTriggerRobotCommand("trigger_A", ""); // own robot, no script: nothing
    world->messenger.broadcastTriggerRobotCommand("trigger_ROBOT_ID_ALL",
                                                  ""); // every robot, no script: nothing
    // Only the two broadcasts for B went out; triggering our own robot or all robots without a
    // script sends nothing.
    ASSERT_EQ(world->bus.sent.size(), 2u);
    // 65'542 is 1 << 16 plus 6, B's ID: the low 16 bits carry the robot and the part above them
    // the message version. lParam 1 means a script name comes with it.
    EXPECT_EQ(world->bus.sent[0].wParam, 65'542u);
    EXPECT_EQ(world->bus.sent[0].lParam, 1u);
    EXPECT_EQ(world->bus.sent[1].lParam, 0u);
    EXPECT_EQ(world->passParameters.getTriggerScript("B"), "wave.rsm");
    // What B decodes from them: our message version, aimed at B, with and without the script.
    const auto withScript =
        TInstanceMessenger::decodeTrigger(world->bus.sent[0].wParam, world->bus.sent[0].lParam);
    EXPECT_EQ(withScript.version, TRIGGER_MESSAGE_VERSION);
    EXPECT_EQ(withScript.robotID, 6);
    EXPECT_TRUE(withScript.withScript);
    EXPECT_FALSE(
        TInstanceMessenger::decodeTrigger(world->bus.sent[1].wParam, world->bus.sent[1].lParam).withScript);
    EXPECT_FALSE(world->messenger.triggerIsForUs(withScript)); // we are A
    // Robot 5 is A and robot 1 is every robot, so both are for us. A different version in the high
    // bits, as in (2 << 16) | 5, is rejected even for A.
    EXPECT_TRUE(world->messenger.triggerIsForUs(TInstanceMessenger::decodeTrigger((1u << 16) | 5u, 0)));
    EXPECT_TRUE(world->messenger.triggerIsForUs(TInstanceMessenger::decodeTrigger((1u << 16) | 1u, 0)));
    EXPECT_FALSE(world->messenger.triggerIsForUs(TInstanceMessenger::decodeTrigger((2u << 16) | 5u, 0)));

    // Every robot that has a script folder gets the name; C has none.
    world->messenger.broadcastTriggerRobotCommand("trigger_ROBOT_ID_ALL", "dance.rsm");
    // 65'537 is 1 << 16 plus the all-robots ID 1.
    EXPECT_EQ(world->bus.sent.back().wParam, 65'537u);
    EXPECT_EQ(world->passParameters.getTriggerScript("A"), "dance.rsm");
    EXPECT_EQ(world->passParameters.getTriggerScript("B"), "dance.rsm");
    // Only robots whose script folder exists get the name; no folder is created for C.
    EXPECT_FALSE(tree.exists(tree.userPath("data/C")));
}

TEST_F(InstanceMessagesTest, ScriptNamesFromOtherProcessesMustBePlainScriptFiles) {
    tree.write(tree.userPath("data/B/script_files/default/.keep"), "");
    // 252 characters plus ".rsm" make 256, one more than the 255-character name accepted further
    // down.
    const std::string overlong = std::string(252, 'x') + ".rsm";
    for (const std::string& hostile :
         std::vector<std::string>{"../../../../etc/passwd", "/tmp/x.rsm", "sub/x.rsm", "..rsm", "x.txt", "",
                                  " x.rsm", "x.rsm\nmore", "x\n.rsm", overlong}) {
        tree.write(tree.userPath("data/B/script_files/default/trigger-script-parameter.txt"), hostile);
        // Every entry must be refused both when read from the file and when set, including
        // absolute paths, paths with folders, a wrong extension, a leading space and embedded
        // newlines.
        EXPECT_NE(errorOf([&] {
                      world->passParameters.getTriggerScript("B");
                  }).find("Refused the trigger script name"),
                  std::string::npos)
            << hostile;
        EXPECT_THROW(world->passParameters.setTriggerScript("B", hostile), EQuillonError) << hostile;
    }
    // The longest name a file system keeps is a name; a file of megabytes is not read at all.
    world->passParameters.setTriggerScript("B", overlong.substr(1));
    EXPECT_EQ(world->passParameters.getTriggerScript("B"), overlong.substr(1));
    const std::string parameters = tree.userPath("data/B/script_files/default/trigger-script-parameter.txt");
    tree.write(parameters, std::string(50'000'000, 'x') + ".rsm");
    // The file is refused by size alone: 50'000'000 bytes plus ".rsm" is 50000004, over the
    // 4096-byte cap.
    EXPECT_EQ(errorOf([&] { world->passParameters.getTriggerScript("B"); }),
              "(loadStringFromFile) \"" + parameters +
                  "\" is 50000004 bytes long; at most 4096 were expected.");
    // Spaces inside the name and an upper-case extension are accepted.
    tree.write(parameters, "My Dance.RSM");
    EXPECT_EQ(world->passParameters.getTriggerScript("B"), "My Dance.RSM");
    EXPECT_EQ(errorOf([&] { world->passParameters.getTriggerScript("C"); }),
              "(loadStringFromFile) \"" +
                  tree.userPath("data/C/script_files/default/trigger-script-parameter.txt") +
                  "\" does not exist.");
}

TEST_F(InstanceMessagesTest, ReceivedMessagesGoToTheWorkshopAndTheCensus) {
    TRecordingMessageTarget workshop;
    world->messenger.setWorkshop(&workshop);
    world->messenger.receive(MSG_TRIGGER_ROBOT, 65'542, 1);
    world->messenger.receive(MSG_START_PLAY, 0, 0);
    world->messenger.receive(MSG_END_PLAY, 0, 0);
    // A message name the messenger does not know is dropped without reaching the workshop.
    world->messenger.receive("SOMETHING ELSE", 0, 0);
    EXPECT_EQ(workshop.ids(), (std::vector<uint32_t>{WM_BROADCAST_TRIGGER_ROBOT, WM_BROADCAST_START_PLAY,
                                                     WM_BROADCAST_END_PLAY}));
    EXPECT_EQ(workshop.messages()[0].wParam, 65'542u);

    // Before start-up the census neither answers nor counts.
    world->messenger.receive(MSG_WHO_IS_HERE, 6, 99);
    world->messenger.receive(MSG_I_AM_HERE, 6, 99);
    EXPECT_TRUE(world->bus.sent.empty());
    EXPECT_TRUE(world->messenger.instances().instances().empty());
    world->messenger.setStartedUp(true);
    world->messenger.receive(MSG_WHO_IS_HERE, 6, 99);
    ASSERT_EQ(world->bus.sent.size(), 1u);
    EXPECT_EQ(world->bus.sent[0].name, MSG_I_AM_HERE);
    // The answer carries our robot ID, 5 for A, and our process ID 4242 from the fixture.
    EXPECT_EQ(world->bus.sent[0].wParam, 5u);
    EXPECT_EQ(world->bus.sent[0].lParam, 4242u);
    world->messenger.receive(MSG_I_AM_HERE, 6, 99);
    world->messenger.receive(MSG_I_AM_HERE, 7, 99);
    ASSERT_EQ(world->messenger.instances().instances().size(), 1u);
    // Both answers came from process 99, so they share one entry, which holds the later robot, 7.
    EXPECT_EQ(world->messenger.instances().instances()[0].robotID, 7);
}

TEST_F(InstanceMessagesTest, CensusAnswersFromNoRobotOrNoProcessAreNotCounted) {
    world->messenger.setStartedUp(true);
    // Robot IDs absent from the list, process ID 0 and process values with the top bit set are all
    // refused.
    const std::vector<std::pair<uint32_t, uint32_t>> impossible{{999, 99}, {0, 99},         {0xFFFFFFFF, 99},
                                                                {6, 0},    {6, 0xFFFFFFFF}, {6, 0x80000000}};
    for (const auto& [robot, process] : impossible) {
        world->messenger.receive(MSG_I_AM_HERE, robot, process);
    }
    EXPECT_TRUE(world->messenger.instances().instances().empty());
    world->messenger.receive(MSG_I_AM_HERE, 6, 99);
    EXPECT_EQ(world->messenger.instances().instances().size(), 1u);
}

TEST(QuillonInstancesTest, SilentInstancesAreDroppedAfterAboutASecond) {
    TQuillonInstances census;
    const auto t0 = TQuillonInstances::Clock::now();
    census.Add(5, 100, t0);
    census.Add(6, 200, t0 + 1000ms);
    // Instance 5 is 1.4 s old and instance 6, added 1 s later, only 0.4 s.
    census.Update(t0 + 1400ms); // 1.4 s rounds to 1: kept
    EXPECT_EQ(census.instances().size(), 2u);
    // Now instance 5 is 1.6 s old and is dropped; instance 6 at 0.6 s stays and moves to index 0.
    census.Update(t0 + 1600ms); // 1.6 s rounds to 2: dropped
    ASSERT_EQ(census.instances().size(), 1u);
    EXPECT_EQ(census.findProcessID(200), 0);
    EXPECT_EQ(census.findProcessID(100), -1);
}
