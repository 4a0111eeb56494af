#include "AppPaths.h"
#include "CtlRun.h"
#include "DeviceTestbed.h"
#include "EmulatedLegoTower.h"
#include "EmulatedUsbUirt.h"
#include "EmulatedWiiRemote.h"
#include "TempTree.h"
#include "WiiTrace.h"

#include <gtest/gtest.h>

#include <future>
#include <sstream>
#include <thread>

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

TEST(QuillonCtlWiiTest, ListsTheRemoteAndShowsItsLiveData) {
    EmulatedWiiRemote remote(0);
    remote.setAccelerometer(0x70, 0x81, 0x9c);
    remote.setButtons(0x0808); // A and up
    remote.setStreaming(true);
    const Outcome outcome = runInstalledCtl({"wii", "--reports", "5"});
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    std::istringstream lines(outcome.out);
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(line, "/dev/hidraw0\tNintendo RVL-CNT-01 (Serial=00:1f:32:aa:bb:00)");
    int data = 0;
    while (std::getline(lines, line)) {
        EXPECT_NE(line.find("A up           remote 112 129 156"), std::string::npos) << line;
        ++data;
    }
    EXPECT_EQ(data, 5);
    // The remote was lit and asked for everything, then calmed down again.
    EXPECT_EQ(remote.leds(), 0b0001);
    EXPECT_EQ(remote.mode(), 0x30);
}

TEST(QuillonCtlWiiTest, WithoutARemoteItSaysSo) {
    const auto testbed = DeviceTestbed::shared();
    const Outcome outcome = runInstalledCtl({"wii"});
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_NE(outcome.err.find("no Wii remote is connected"), std::string::npos) << outcome.err;
}

TEST(QuillonCtlWiiTest, RecordsAGestureWhileBIsHeld) {
    TempTree output;
    EmulatedWiiRemote remote(0);
    TWiiDataSamples punch;
    loadWiiTrace(std::string(PROJECT_SOURCE_DIR) + "/tools/gestures/ROBOSAPIEN_V1/punch-forward/03.csv",
                 punch);
    // The performer: waits for the remote to be set up, then punches with B held.
    std::thread performer([&] {
        if (!remote.waitUntil([&] { return remote.mode() == 0x37; }, 10s)) {
            return;
        }
        remote.setButtons(0x0004);
        for (int i = 0; i < punch.count(); ++i) {
            const TWiiDataSample& s = punch.getDataSample(i);
            remote.setAccelerometer(s.wiiMoteX, s.wiiMoteY, s.wiiMoteZ);
            std::this_thread::sleep_for(2ms);
        }
        remote.setButtons(0);
    });
    const std::string file = output.path("punch.csv");
    const Outcome outcome =
        runInstalledCtl({"gesture", "record", "punch-forward", "--robot", "ROBOSAPIEN_V1", "--output", file});
    performer.join();
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    EXPECT_NE(outcome.out.find("Hold B, make the gesture \"punch-forward\" and let go of B.\n"),
              std::string::npos);
    EXPECT_NE(outcome.out.find("Recorded "), std::string::npos) << outcome.out;
    EXPECT_NE(outcome.out.find(file + "\tpunch-forward\t"), std::string::npos) << outcome.out;
    TWiiDataSamples recorded;
    loadWiiTrace(file, recorded);
    // Every sample of the performance, and the one the B press came with.
    EXPECT_GE(recorded.count(), punch.count());
    EXPECT_LE(recorded.count(), punch.count() + 2);
    EXPECT_EQ(recorded.getLastSample().wiiMoteY, punch.getLastSample().wiiMoteY);
}
