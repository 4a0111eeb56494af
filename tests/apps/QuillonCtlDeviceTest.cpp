#include "AppPaths.h"
#include "CtlRun.h"
#include "DeviceTestbed.h"
#include "EmulatedLegoTower.h"
#include "EmulatedLircDevice.h"
#include "EmulatedUsbUirt.h"
#include "TempTree.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>

using namespace quillon;
using namespace quillon::testing;
using namespace std::chrono_literals;

namespace {

// On the build's own installation tree.
Outcome runInstalledCtl(const std::vector<std::string>& arguments) {
    setExePathOverrideForTests(QUILLON_BIN_DIR);
    Outcome outcome = runCtl(arguments);
    setExePathOverrideForTests({});
    return outcome;
}

} // namespace

TEST(QuillonCtlSendTest, SendsThroughTheTowerWhenTheUsbUirtIsSkipped) {
    EmulatedUsbUirt uirt("/dev/ttyUSB0");
    EmulatedLegoTower tower("/dev/ttyS6");
    const Outcome outcome = runInstalledCtl({"send", "Stop", "--robot", "ROBOSAPIEN_V1", "-NOUSB"});
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    EXPECT_EQ(outcome.out, "Sending Stop through Lego Serial Tower: /dev/ttyS6\n");
    ASSERT_TRUE(tower.waitForFrames(1, 2s));
    EXPECT_EQ(tower.frames()[0].code, 0x8Eu);
    EXPECT_TRUE(uirt.frames().empty());
}

TEST(QuillonCtlSendTest, SendsThroughTheUsbUirt) {
    EmulatedUsbUirt uirt("/dev/ttyUSB0");
    const Outcome outcome = runInstalledCtl({"send", "Roar", "--robot", "ROBOSAPIEN_V1"});
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    EXPECT_EQ(outcome.out, "Sending Roar through UIRT: USB\n");
    ASSERT_TRUE(uirt.waitForFrames(1, 2s));
    EXPECT_EQ(uirt.frames()[0].code, 0xCEu);
}

TEST(QuillonCtlSendTest, SendsThroughALinuxInfraredDeviceWhenNothingElseIsThere) {
    EmulatedLircDevice lirc("/dev/lirc3");
    const Outcome outcome = runInstalledCtl({"send", "Roar", "--robot", "ROBOSAPIEN_V1"});
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    EXPECT_EQ(outcome.out, "Sending Roar through Linux infrared: /dev/lirc3\n");
    ASSERT_TRUE(lirc.waitForFrames(1, 2s));
    EXPECT_EQ(lirc.frames()[0].code, 0xCEu);
    EXPECT_EQ(lirc.carrierHz(), 39'200u);
}

TEST(QuillonCtlSendTest, AFailedTransmissionExitsWithOne) {
    EmulatedUsbUirt uirt("/dev/ttyUSB0", UirtFault::TransmitRefused);
    const Outcome outcome = runInstalledCtl({"send", "Roar", "--robot", "ROBOSAPIEN_V1"});
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_EQ(outcome.out, "Sending Roar through UIRT: USB\n");
    EXPECT_NE(outcome.err.find("UIRT transmit failed"), std::string::npos) << outcome.err;
    EXPECT_TRUE(uirt.frames().empty());
}

TEST(QuillonCtlSendTest, NoTransmitterExitsWithOne) {
    const auto testbed = DeviceTestbed::shared(); // hides the machine's own ports
    const Outcome outcome = runInstalledCtl({"send", "Stop", "--robot", "ROBOSAPIEN_V1"});
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_NE(outcome.err.find("no infrared transmitter was found"), std::string::npos) << outcome.err;
    EXPECT_EQ(runInstalledCtl({"send", "Fly", "--robot", "ROBOSAPIEN_V1"}).exitCode, 1);
}

namespace {

struct VirtualLine {
    double seconds;
    std::string command;
    std::string code;
};

// The virtual robot's lines of quillonctl's output.
std::vector<VirtualLine> virtualRobotLines(const std::string& out) {
    const std::regex line(R"(^Virtual Robot +([0-9.]+) s  (\w+) \((\$[0-9A-F]+)\)$)");
    std::vector<VirtualLine> lines;
    std::istringstream text(out);
    for (std::string row; std::getline(text, row);) {
        std::smatch match;
        if (std::regex_match(row, match, line)) {
            lines.push_back({std::stod(match[1]), match[2], match[3]});
        }
    }
    return lines;
}

} // namespace

TEST(QuillonCtlVirtualRobotTest, SendPrintsTheCommandTheVirtualRobotDecoded) {
    const Outcome outcome =
        runInstalledCtl({"send", "Sleep", "--robot", "ROBORAPTOR_V1", "--device", "virtual"});
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    EXPECT_EQ(outcome.out.rfind("Sending Sleep through Virtual Robot\n", 0), 0u) << outcome.out;
    // Sleep sends the stop code: the robot can only take it for Stop.
    const auto lines = virtualRobotLines(outcome.out);
    ASSERT_EQ(lines.size(), 1u) << outcome.out;
    EXPECT_EQ(lines[0].command, "Stop");
    EXPECT_EQ(lines[0].code, "$18E");
    EXPECT_LT(lines[0].seconds, 0.5);
    EXPECT_EQ(runInstalledCtl({"send", "Stop", "--device", "lirc0"}).exitCode, 2);
}

TEST(QuillonCtlVirtualRobotTest, PlayPrintsEachCommandWithTheScriptsTiming) {
    TempTree tree;
    tree.copyFolders(QUILLON_BIN_DIR, {"codes", "graphics"});
    // Commands that may be cut short, so that the engine sends no stop between them.
    tree.write("dance.rsm", "D0, Walk_Forward, 25, 65, 300, 23, start, D1, , , 800, \r\n"
                            "D1, Turn_Right, 25, 88, 300, 23, D0, , , , 500, \r\n");
    const Outcome outcome =
        runCtl({"play", tree.path("dance.rsm"), "--robot", "ROBOSAPIEN_V1", "--device", "virtual"});
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    EXPECT_NE(outcome.out.find("Transmitter: Virtual Robot\n"), std::string::npos) << outcome.out;
    const auto lines = virtualRobotLines(outcome.out);
    ASSERT_EQ(lines.size(), 3u) << outcome.out;
    EXPECT_EQ(lines[0].command, "Walk_Forward");
    EXPECT_EQ(lines[1].command, "Turn_Right");
    EXPECT_EQ(lines[2].command, "Stop");
    const double waits[] = {0.8, 0.5};
    for (size_t i = 1; i < lines.size(); ++i) {
        const double interval = lines[i].seconds - lines[i - 1].seconds;
        EXPECT_GE(interval, waits[i - 1] - 0.02) << outcome.out;
        EXPECT_LE(interval, waits[i - 1] + 0.3) << outcome.out;
    }
}
