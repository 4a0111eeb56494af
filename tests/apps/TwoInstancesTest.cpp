/*
 * Runs two real quillonctl play processes side by side on a copied installation and checks how one
 * robot's script triggers the other. Instance B (ROBOSAPIEN_V2) plays hold.rsm, which waits for a
 * trigger before its Stop step. Instance A (ROBOSAPIEN_V1) then plays a one-line script that
 * triggers B, with or without naming a script for B to play. Tracing is switched on through
 * QUILLON_TRACE so that B prints the census lines the last test reads.
 */
#include "ChildProcess.h"
#include "TempTree.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>

using namespace quillon::testbed;
using namespace std::chrono_literals;

namespace fs = std::filesystem;

namespace {

// Two real instances of the headless player on the private session bus this test runs in: A plays
// ROBOSAPIEN_V1's script, B plays ROBOSAPIEN_V2's.
class TwoInstancesTest : public ::testing::Test {
protected:
    TwoInstancesTest() {
        tree.copyFolders(QUILLON_BIN_DIR, {"codes", "graphics"});
        tree.copyIn(QUILLONCTL_PATH, "quillonctl");
        // hold.rsm makes B wait for a trigger at B0 and then run B1 Stop. wave.rsm is the script a
        // trigger can name.
        tree.write(scriptOf("ROBOSAPIEN_V2", "hold.rsm"),
                   "VRX_SCRIPT_SETTINGS, loop=false, -1, -1, -1, -1, , , , , -1, \n"
                   "B0, Wait_For_Trigger, 25, 65, 300, 23, start, B1, , , 100, \n"
                   "B1, Stop, 25, 88, 300, 23, B0, , , , 100, \n");
        tree.write(scriptOf("ROBOSAPIEN_V2", "wave.rsm"), "W0, Stop, 25, 65, 300, 23, start, , , , 100, \n");
    }

    std::string scriptOf(const std::string& robot, const std::string& name) const {
        return tree.userPath("data/" + robot + "/script_files/default/" + name);
    }

    // -NOUSB is passed to every instance, and QUILLON_TRACE=instances is set in its environment.
    std::unique_ptr<ChildProcess> play(const std::string& robot, const std::string& script) {
        return std::make_unique<ChildProcess>(
            std::vector<std::string>{tree.path("quillonctl"), "play", script, "--robot", robot, "-NOUSB"},
            std::vector<std::string>{"QUILLON_TRACE=instances"});
    }

    // Returns only after B reports that it is waiting, so A's trigger is sent after B is listening
    // for it. Waiting up to 5 seconds lets a slow start finish first.
    std::unique_ptr<ChildProcess> holdingB() {
        auto b = play("ROBOSAPIEN_V2", "hold.rsm");
        EXPECT_NE(b->waitForLine(std::regex("Waiting for a trigger"), 5s), "");
        return b;
    }

    TempTree tree;
};

} // namespace

TEST_F(TwoInstancesTest, TriggerWithoutScriptReleasesTheWaitingRobot) {
    tree.write(scriptOf("ROBOSAPIEN_V1", "a.rsm"),
               "A0, Trigger_Robosapien_V2, 25, 65, 300, 23, start, , , , 100, \n");
    auto b = holdingB();
    auto a = play("ROBOSAPIEN_V1", "a.rsm");
    EXPECT_NE(a->waitForLine(std::regex("^A0  Trigger_Robosapien_V2  100 ms$"), 5s), "");
    EXPECT_EQ(a->wait(5s), 0);
    EXPECT_NE(b->waitForLine(std::regex("^Triggered: going on"), 5s), "");
    EXPECT_NE(b->waitForLine(std::regex("^B1  Stop  100 ms$"), 5s), "");
    EXPECT_EQ(b->wait(5s), 0);
}

TEST_F(TwoInstancesTest, TriggerWithScriptMakesTheRobotPlayIt) {
    tree.write(scriptOf("ROBOSAPIEN_V1", "a.rsm"),
               "A0, Trigger_Robosapien_V2, 25, 65, 300, 23, start, , , , 100, wave.rsm\n");
    auto b = holdingB();
    auto a = play("ROBOSAPIEN_V1", "a.rsm");
    EXPECT_EQ(a->wait(5s), 0);
    EXPECT_NE(b->waitForLine(std::regex("^Triggered: playing wave.rsm$"), 5s), "");
    EXPECT_NE(b->waitForLine(std::regex("^W0  Stop  100 ms$"), 5s), "");
    EXPECT_EQ(b->wait(5s), 0);
    // A trigger that carries a script name also leaves that name in B's script folder.
    EXPECT_EQ(tree.read(scriptOf("ROBOSAPIEN_V2", "trigger-script-parameter.txt")), "wave.rsm");
}

TEST_F(TwoInstancesTest, TheCensusListsBothAndDropsAnInstanceThatEnded) {
    tree.write(scriptOf("ROBOSAPIEN_V1", "a.rsm"), "A0, Wait, 25, 65, 300, 23, start, , , , 1500, \n");
    auto b = holdingB();
    auto a = play("ROBOSAPIEN_V1", "a.rsm");
    const std::string both = " 3/" + std::to_string(b->pid()) + " 2/" + std::to_string(a->pid());
    const std::string aFirst = " 2/" + std::to_string(a->pid()) + " 3/" + std::to_string(b->pid());
    // A census can list the two instances in either order, so both orders are accepted.
    EXPECT_NE(b->waitForLine(std::regex("census:(" + both + "|" + aFirst + ")$"), 5s), "");
    EXPECT_EQ(a->wait(5s), 0);
    const auto ended = std::chrono::steady_clock::now();
    const std::string line = b->waitForLine(std::regex("census: 3/" + std::to_string(b->pid()) + "$"), 5s);
    EXPECT_NE(line, "");
    // Census lines are cumulative: the last one is B alone again, within about two seconds.
    EXPECT_LT(std::chrono::steady_clock::now() - ended, 2500ms);
    b->signal(SIGINT);
    // Ctrl+C ends B, and the expected exit code is 130, which is 128 plus SIGINT's number 2.
    EXPECT_EQ(b->wait(5s), 130);
}
