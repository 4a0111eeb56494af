#include "DataLayout.h"
#include "InstanceMessenger.h"
#include "PassParameters.h"
#include "QuillonError.h"
#include "RecordingBus.h"
#include "RecordingMessageTarget.h"
#include "RobotList.h"
#include "TempTree.h"
#include "TriggerLabels.h"

#include "ErrorOf.h"

#include <gtest/gtest.h>

using namespace quillon;
using namespace quillon::testing;
using namespace std::chrono_literals;

namespace {

class InstanceMessagesTest : public ::testing::Test {
protected:
    InstanceMessagesTest() {
        tree.write("codes/ROBOT-LIST.TXT", "1,ROBOT_ID_ALL,false,false\n5,A,false,false\n6,B,false,false\n"
                                           "7,C,false,false\n");
        robots = std::make_unique<TRobotList>();
        layout = std::make_unique<TDataLayout>(*robots);
        passParameters = std::make_unique<TPassParameters>(*layout);
        messenger = std::make_unique<TInstanceMessenger>(&bus, *robots, *passParameters, "A", 4242);
    }

    TempTree tree;
    std::unique_ptr<TRobotList> robots;
    std::unique_ptr<TDataLayout> layout;
    std::unique_ptr<TPassParameters> passParameters;
    TRecordingBus bus;
    std::unique_ptr<TInstanceMessenger> messenger;
};

} // namespace

TEST_F(InstanceMessagesTest, TriggerLabels) {
    EXPECT_TRUE(isTriggerRobotCommand("TRIGGER_b"));
    EXPECT_FALSE(isTriggerRobotCommand("stop"));
    EXPECT_EQ(specialUsageLabelToRobotName("trigger_B"), "B");
    EXPECT_EQ(specialUsageLabelToRobotID(*robots, "trigger_ROBOT_ID_ALL"), 1);
    EXPECT_EQ(errorOf([&] { specialUsageLabelToRobotName("stop"); }),
              "(specialUsageLabelToRobotName) Not a trigger command:stop.");
    EXPECT_EQ(errorOf([&] { specialUsageLabelToRobotID(*robots, "wave"); }),
              "(specialUsageLabelToRobotID) Not a trigger command:wave.");
    EXPECT_TRUE(robotIDAndNameMatch(*robots, 1, "A"));
    EXPECT_TRUE(robotIDAndNameMatch(*robots, 5, "a"));
    EXPECT_FALSE(robotIDAndNameMatch(*robots, 6, "A"));
}

TEST_F(InstanceMessagesTest, TriggerBroadcastsFollowTheTargetAndScript) {
    tree.write("data/B/script_files/default/.keep", "");
    tree.write("data/A/script_files/default/.keep", "");
    messenger->broadcastTriggerRobotCommand("trigger_B", "wave.rsm");
    messenger->broadcastTriggerRobotCommand("trigger_B", "");
    messenger->broadcastTriggerRobotCommand("trigger_A", "");            // own robot, no script: nothing
    messenger->broadcastTriggerRobotCommand("trigger_ROBOT_ID_ALL", ""); // every robot, no script: nothing
    ASSERT_EQ(bus.sent.size(), 2u);
    EXPECT_EQ(bus.sent[0].wParam, 65'542u);
    EXPECT_EQ(bus.sent[0].lParam, 1u);
    EXPECT_EQ(bus.sent[1].lParam, 0u);
    EXPECT_EQ(passParameters->getTriggerScript("B"), "wave.rsm");

    // Every robot that has a script folder gets the name; C has none.
    messenger->broadcastTriggerRobotCommand("trigger_ROBOT_ID_ALL", "dance.rsm");
    EXPECT_EQ(bus.sent.back().wParam, 65'537u);
    EXPECT_EQ(passParameters->getTriggerScript("A"), "dance.rsm");
    EXPECT_EQ(passParameters->getTriggerScript("B"), "dance.rsm");
    EXPECT_FALSE(tree.exists("data/C"));
}

TEST_F(InstanceMessagesTest, ScriptNamesFromOtherProcessesMustBePlainScriptFiles) {
    tree.write("data/B/script_files/default/.keep", "");
    for (const std::string hostile : {"../../../../etc/passwd", "/tmp/x.rsm", "sub/x.rsm", "..rsm", "x.txt",
                                      "", " x.rsm", "x.rsm\nmore", "x\n.rsm"}) {
        tree.write("data/B/script_files/default/trigger-script-parameter.txt", hostile);
        EXPECT_NE(
            errorOf([&] { passParameters->getTriggerScript("B"); }).find("Refused the trigger script name"),
            std::string::npos)
            << hostile;
        EXPECT_THROW(passParameters->setTriggerScript("B", hostile), EQuillonError) << hostile;
    }
    tree.write("data/B/script_files/default/trigger-script-parameter.txt", "My Dance.RSM");
    EXPECT_EQ(passParameters->getTriggerScript("B"), "My Dance.RSM");
    EXPECT_EQ(errorOf([&] { passParameters->getTriggerScript("C"); }),
              "(loadStringFromFile) \"" +
                  tree.path("data/C/script_files/default/trigger-script-parameter.txt") +
                  "\" does not exist.");
}

TEST_F(InstanceMessagesTest, ReceivedMessagesGoToTheWorkshopAndTheCensus) {
    TRecordingMessageTarget workshop;
    messenger->setWorkshop(&workshop);
    messenger->receive(MSG_TRIGGER_ROBOT, 65'542, 1);
    messenger->receive(MSG_START_PLAY, 0, 0);
    messenger->receive(MSG_END_PLAY, 0, 0);
    messenger->receive("SOMETHING ELSE", 0, 0);
    EXPECT_EQ(workshop.ids(), (std::vector<uint32_t>{WM_BROADCAST_TRIGGER_ROBOT, WM_BROADCAST_START_PLAY,
                                                     WM_BROADCAST_END_PLAY}));
    EXPECT_EQ(workshop.messages()[0].wParam, 65'542u);

    // Before start-up the census neither answers nor counts.
    messenger->receive(MSG_WHO_IS_HERE, 6, 99);
    messenger->receive(MSG_I_AM_HERE, 6, 99);
    EXPECT_TRUE(bus.sent.empty());
    EXPECT_TRUE(messenger->instances().instances().empty());
    messenger->setStartedUp(true);
    messenger->receive(MSG_WHO_IS_HERE, 6, 99);
    ASSERT_EQ(bus.sent.size(), 1u);
    EXPECT_EQ(bus.sent[0].name, MSG_I_AM_HERE);
    EXPECT_EQ(bus.sent[0].wParam, 5u);
    EXPECT_EQ(bus.sent[0].lParam, 4242u);
    messenger->receive(MSG_I_AM_HERE, 6, 99);
    messenger->receive(MSG_I_AM_HERE, 7, 99);
    ASSERT_EQ(messenger->instances().instances().size(), 1u);
    EXPECT_EQ(messenger->instances().instances()[0].robotID, 7);
}

TEST(QuillonInstancesTest, SilentInstancesAreDroppedAfterAboutASecond) {
    TQuillonInstances census;
    const auto t0 = TQuillonInstances::Clock::now();
    census.Add(5, 100, t0);
    census.Add(6, 200, t0 + 1000ms);
    census.Update(t0 + 1400ms); // 1.4 s rounds to 1: kept
    EXPECT_EQ(census.instances().size(), 2u);
    census.Update(t0 + 1600ms); // 1.6 s rounds to 2: dropped
    ASSERT_EQ(census.instances().size(), 1u);
    EXPECT_EQ(census.findProcessID(200), 0);
    EXPECT_EQ(census.findProcessID(100), -1);
}
