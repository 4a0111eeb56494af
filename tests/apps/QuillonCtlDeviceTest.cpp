#include "AppPaths.h"
#include "DeviceTestbed.h"
#include "EmulatedLegoTower.h"
#include "EmulatedUsbUirt.h"
#include "QuillonCtl.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace quillon;
using namespace quillon::testing;
using namespace std::chrono_literals;

namespace {

struct Outcome {
    int exitCode;
    std::string out;
    std::string err;
};

Outcome runCtl(const std::vector<std::string>& arguments) {
    setExePathOverrideForTests(QUILLON_BIN_DIR);
    std::ostringstream out;
    std::ostringstream err;
    TQuillonCtl ctl(out, err);
    const int code = ctl.run(arguments);
    setExePathOverrideForTests({});
    return {code, out.str(), err.str()};
}

} // namespace

TEST(QuillonCtlSendTest, SendsThroughTheTowerWhenTheUsbUirtIsSkipped) {
    EmulatedUsbUirt uirt("/dev/ttyUSB0");
    EmulatedLegoTower tower("/dev/ttyS6");
    const Outcome outcome = runCtl({"send", "Stop", "--robot", "ROBOSAPIEN_V1", "-NOUSB"});
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    EXPECT_EQ(outcome.out, "Sending Stop through Lego Serial Tower: /dev/ttyS6\n");
    ASSERT_TRUE(tower.waitForFrames(1, 2s));
    EXPECT_EQ(tower.frames()[0].code, 0x8Eu);
    EXPECT_TRUE(uirt.frames().empty());
}

TEST(QuillonCtlSendTest, SendsThroughTheUsbUirt) {
    EmulatedUsbUirt uirt("/dev/ttyUSB0");
    const Outcome outcome = runCtl({"send", "Roar", "--robot", "ROBOSAPIEN_V1"});
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    EXPECT_EQ(outcome.out, "Sending Roar through UIRT: USB\n");
    ASSERT_TRUE(uirt.waitForFrames(1, 2s));
    EXPECT_EQ(uirt.frames()[0].code, 0xCEu);
}

TEST(QuillonCtlSendTest, NoTransmitterExitsWithOne) {
    const auto testbed = DeviceTestbed::shared(); // hides the machine's own ports
    const Outcome outcome = runCtl({"send", "Stop", "--robot", "ROBOSAPIEN_V1"});
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_NE(outcome.err.find("no infrared transmitter was found"), std::string::npos) << outcome.err;
    EXPECT_EQ(runCtl({"send", "Fly", "--robot", "ROBOSAPIEN_V1"}).exitCode, 1);
}
