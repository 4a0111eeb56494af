#include "AppPaths.h"
#include "CtlRun.h"
#include "DeviceTestbed.h"
#include "EmulatedLegoTower.h"
#include "EmulatedLircDevice.h"
#include "EmulatedUsbUirt.h"
#include "EmulatedWiiRemote.h"
#include "HeadlessRun.h"
#include "IniFile.h"
#include "SharedConstants.h"
#include "TempTree.h"
#include "WiiTrace.h"

#include <gtest/gtest.h>

#include <csignal>
#include <future>
#include <regex>
#include <sstream>
#include <thread>

using namespace quillon;
using namespace quillon::testbed;
using namespace std::chrono_literals;

namespace {

// On the build's own installation tree.
Outcome runInstalledCtl(const std::vector<std::string>& arguments) {
    const InstalledTree installed;
    return runCtl(arguments);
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
        // Set up once the tool's start (status report, calibration, mode) is over: a status report
        // stops the data reports until the mode is set again.
        const auto streaming = [&] {
            return remote.mode() == 0x37;
        };
        if (!remote.waitUntil(streaming, 10s)) {
            return;
        }
        std::this_thread::sleep_for(300ms);
        if (!remote.waitUntil(streaming, 10s)) {
            return;
        }
        remote.setButtons(0x0004);
        // At the pace of a real remote's reports: hidraw keeps only so many for a reader that falls
        // behind, as the tool may on a busy machine.
        for (int i = 0; i < punch.count(); ++i) {
            const TWiiDataSample& s = punch.getDataSample(i);
            remote.setAccelerometer(s.wiiMoteX, s.wiiMoteY, s.wiiMoteZ);
            std::this_thread::sleep_for(10ms);
        }
        remote.setButtons(0);
    });
    const std::string file = output.userPath("punch.csv");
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

TEST(QuillonCtlWiiTest, PlayDrivesTheRobotWithButtonsTheShiftedLayerAndAGestureUntilCtrlC) {
    TempTree tree;
    tree.copyFolders(QUILLON_BIN_DIR, {"codes", "graphics"});
    {
        // The gesture detector calibrated, as the WiiMote window's Calibrate tab leaves it.
        TIniFile ini(IniFileName("quillon"));
        ini.writeFloat(SECTION_WIIMOTE, KEY_ATREST_DETECTION_STDDEV, 3.0);
        ini.writeFloat(SECTION_WIIMOTE, KEY_GESTURE_DETECTION_STDDEV, 10.0);
    }
    EmulatedLegoTower tower("/dev/ttyS6");
    EmulatedWiiRemote remote(0);
    remote.plugNunchuk(true);
    remote.setStreaming(true);
    TWiiDataSamples punch;
    loadWiiTrace(std::string(PROJECT_SOURCE_DIR) + "/tools/gestures/ROBOSAPIEN_V1/punch-forward/03.csv",
                 punch);
    SharedOutput out;
    SharedOutput err;
    std::ostream outStream(&out);
    std::ostream errStream(&err);
    // The player: once the tool plays, clicks Up, shifts the layer, clicks Up again, makes a punch
    // with Z held, and ends with Ctrl+C.
    std::thread player([&] {
        const auto click = [&](uint16_t button, const std::string& expected) {
            remote.setButtons(button);
            std::this_thread::sleep_for(100ms);
            remote.setButtons(0);
            return waitForText(out, expected, 5s);
        };
        if (waitForText(out, "Ctrl+C stops the robot.", 15s) && click(0x0800, "Walk_Forward") &&
            click(0x0008, "layer shifted") && click(0x0800, "Forward_Step")) {
            remote.setNunchuk(0x80, 0x80, 0x80, 0x80, 0xb3, 0x02); // Z down
            std::this_thread::sleep_for(200ms);
            for (int i = 0; i < punch.count(); ++i) {
                const TWiiDataSample& sample = punch.getDataSample(i);
                // Each reading goes out in a report before the next: on a busy machine the remote's
                // reports can come later than the performer's readings change.
                const int sent = remote.reportsSent();
                remote.setAccelerometer(sample.wiiMoteX, sample.wiiMoteY, sample.wiiMoteZ);
                std::this_thread::sleep_for(10ms);
                remote.waitUntil([&] { return remote.reportsSent() >= sent + 2; }, 1s);
            }
            remote.setNunchuk(0x80, 0x80, 0x80, 0x80, 0xb3, 0x03); // Z up
            // Ctrl+C once the punch has left, so that its stop does not take the punch's place.
            tower.waitForFrames(3, 5s);
        }
        std::raise(SIGINT);
    });
    int exitCode = -1;
    {
        TQuillonCtl ctl(outStream, errStream);
        exitCode = ctl.run({"wii", "--play", "--robot", "ROBOSAPIEN_V1", "-NOUSB"});
    }
    player.join();
    EXPECT_EQ(exitCode, THeadlessRun::kInterruptedExitCode) << err.text();
    const std::string log = out.text();
    for (const char* line :
         {"Transmitter: Lego Serial Tower: /dev/ttyS6\n", "Waiting for the Wii remote at /dev/hidraw0",
          "press wiiButtonUp\nrelease wiiButtonUp\n  Button command executed: Walk_Forward\n",
          "release wiiButtonA\nlayer shifted\n", "Button command executed: Forward_Step\n",
          "press nunchakuZ\ngesture begins\n", "  gesture punch-forward (",
          "  Gesture command executed: Right_Hand_Strike_1\n", "Interrupted: stopping the robot.\n"}) {
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    }
    std::vector<uint32_t> codes;
    ASSERT_TRUE(tower.waitForFrames(4, 3s)) << tower.frames().size() << " frames\n" << log;
    for (const auto& frame : tower.frames()) {
        codes.push_back(frame.code);
    }
    // Walk forward, forward step, the punch, and the stop of Ctrl+C last.
    EXPECT_EQ(codes, (std::vector<uint32_t>{134, 166, 197, 142}));
    EXPECT_EQ(err.text(), "");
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

TEST(QuillonCtlVirtualRobotTest, PlayingThatFailsOnTheEngineSaysWhyAndExitsWithOne) {
    TempTree tree;
    tree.copyFolders(QUILLON_BIN_DIR, {"codes", "graphics"});
    // The trigger's script name is handed to the other robot through its data folder, which was never
    // made: the engine's pass fails.
    tree.write(tree.userPath("trigger.rsm"),
               "D0, Trigger_Robosapien_V2, 25, 65, 300, 23, start, , , , 100, dance.rsm\r\n");
    const Outcome outcome =
        runCtl({"play", tree.userPath("trigger.rsm"), "--robot", "ROBOSAPIEN_V1", "--device", "virtual"});
    EXPECT_EQ(outcome.exitCode, 1) << outcome.out;
    EXPECT_NE(outcome.err.find("quillonctl: "), std::string::npos) << outcome.err;
    EXPECT_NE(outcome.err.find("ROBOSAPIEN_V2"), std::string::npos) << outcome.err;
    EXPECT_NE(outcome.out.find("Playing has ended."), std::string::npos) << outcome.out;
}

TEST(QuillonCtlVirtualRobotTest, PlayPrintsEachCommandWithTheScriptsTiming) {
    TempTree tree;
    tree.copyFolders(QUILLON_BIN_DIR, {"codes", "graphics"});
    // Commands that may be cut short, so that the engine sends no stop between them.
    tree.write(tree.userPath("dance.rsm"), "D0, Walk_Forward, 25, 65, 300, 23, start, D1, , , 800, \r\n"
                                           "D1, Turn_Right, 25, 88, 300, 23, D0, , , , 500, \r\n");
    const Outcome outcome =
        runCtl({"play", tree.userPath("dance.rsm"), "--robot", "ROBOSAPIEN_V1", "--device", "virtual"});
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
