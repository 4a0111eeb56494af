/*
 * Checks the factory command databases shipped with the program against what the rest of the
 * program relies on. A fixture copies the installed codes and graphics folders into a temporary
 * tree, so every test loads its own copies. The first test loads each listed robot's database and
 * checks its required special-usage labels and trigger commands. It then saves the database among
 * the user's files, reloads that copy and compares every command and group field by field. The
 * second test checks command names and a label that other windows look up by name.
 */
#include "RobosapienCommands.h"
#include "RobotList.h"
#include "SharedConstants.h"
#include "TempTree.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace quillon;
using quillon::testbed::TempTree;

namespace fs = std::filesystem;

namespace {

// The installed factory tree, copied so that loading and saving touch nothing of the build.
class FactoryDatabasesTest : public ::testing::Test {
protected:
    FactoryDatabasesTest() { tree.copyFolders(QUILLON_BIN_DIR, {"codes", "graphics"}); }

    TempTree tree;
};

} // namespace

TEST_F(FactoryDatabasesTest, EveryRobotLoadsCompleteAndSurvivesASaveRoundTrip) {
    const TRobotList robots;
    int checked = 0;
    for (const TRobot& robot : robots.robots()) {
        // The ROBOT_ID_ALL entry is skipped; below, its name serves only as the suffix of a
        // trigger label.
        if (robot.robotID == ROBOT_ID_ALL) {
            continue;
        }
        // Tags every failure in this iteration with the robot's name.
        SCOPED_TRACE(robot.robotName);
        const TRobosapienCommands factory(robot.robotName,
                                          tree.path("codes/" + robot.robotName + "-codes.txt"));
        EXPECT_TRUE(factory.missingSpecialUsageLabels().empty());
        EXPECT_NE(factory.getCommandBySpecialUsageLabel(LABEL_AGAIN), nullptr);
        // A trigger label is LABEL_TRIGGER_PREFIX followed by a robot name. Each database needs
        // one for ROBOT_ID_ALL_NAME and one for each other robot, but none is required for itself.
        EXPECT_NE(
            factory.getCommandBySpecialUsageLabel(std::string(LABEL_TRIGGER_PREFIX) + ROBOT_ID_ALL_NAME),
            nullptr);
        for (const TRobot& other : robots.robots()) {
            if (other.robotID != ROBOT_ID_ALL && other.robotName != robot.robotName) {
                EXPECT_NE(factory.getCommandBySpecialUsageLabel(LABEL_TRIGGER_PREFIX + other.robotName),
                          nullptr)
                    << other.robotName;
            }
        }

        // The saved copy goes among the user's files, so the factory file loaded above stays as it
        // was.
        const std::string copy = tree.userPath("saved-" + robot.robotName + ".txt");
        factory.SaveToFile(copy);
        const TRobosapienCommands reloaded(robot.robotName, copy);
        // ASSERT rather than EXPECT: with unequal counts, the index loops below would read past
        // the end of one database.
        ASSERT_EQ(reloaded.getCommandCount(), factory.getCommandCount());
        ASSERT_EQ(reloaded.getCommandGroupCount(), factory.getCommandGroupCount());
        // Comparing by index relies on the reload giving the same order; commands come back sorted
        // by name.
        for (int i = 0; i < factory.getCommandCount(); ++i) {
            EXPECT_TRUE(reloaded.getCommandDetailsByIndex(i).Equals(factory.getCommandDetailsByIndex(i)))
                << factory.getCommandDetailsByIndex(i).toString();
        }
        for (int i = 0; i < factory.getCommandGroupCount(); ++i) {
            const TCommandGroupDetails& before = factory.getCommandGroupDetailsByIndex(i);
            const TCommandGroupDetails& after = reloaded.getCommandGroupDetailsByIndex(i);
            EXPECT_EQ(after.toString(), before.toString());
            EXPECT_EQ(after.columnCommandCounts, before.columnCommandCounts);
        }
        ++checked;
    }
    // Four robots besides ROBOT_ID_ALL are expected in the installed list, so a robot dropped from
    // it fails here.
    EXPECT_EQ(checked, 4);
}

TEST_F(FactoryDatabasesTest, NamesOtherWindowsSendExist) {
    const TRobotList robots;
    // Each key is both a robot name and the prefix of its codes file name.
    const std::map<std::string, std::vector<std::string>> required{
        {"ROBOSAPIEN_V1",
         {"Program_Main", "Program_Right_Sensor", "Program_Left_Sensor", "Program_Sonic_Sensor",
          "Program_Play", "Execute_Main"}},
        {"ROBOSAPIEN_V2",
         {"Toggle_Vision_Systems", "Program_Master", "Program_Vision", "Program_Sound", "Program_Clear",
          "Program_Exit"}},
        {"ROBOREPTILE_V1", {"Program_Mode", "Program_Play"}},
    };
    for (const auto& [robot, names] : required) {
        const TRobosapienCommands commands(robot, tree.path("codes/" + robot + "-codes.txt"));
        for (const std::string& name : names) {
            EXPECT_NE(commands.findCommandByName(name), nullptr) << robot << " " << name;
        }
    }
    // The V2 database must also map LABEL_TOGGLE_VISION_SENSORS to the command of that name listed
    // above.
    const TRobosapienCommands v2("ROBOSAPIEN_V2", tree.path("codes/ROBOSAPIEN_V2-codes.txt"));
    EXPECT_EQ(v2.getCommandBySpecialUsageLabel(LABEL_TOGGLE_VISION_SENSORS)->commandName,
              "Toggle_Vision_Systems");
}
