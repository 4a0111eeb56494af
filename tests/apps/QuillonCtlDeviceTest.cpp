#include "AppPaths.h"
#include "CtlRun.h"
#include "DeviceTestbed.h"
#include "EmulatedLegoTower.h"
#include "EmulatedLircDevice.h"
#include "EmulatedUsbUirt.h"

#include <gtest/gtest.h>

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
