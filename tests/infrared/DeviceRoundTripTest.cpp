// Every robot command through the real transmitter classes, the real driver library and serial
// calls, to emulated devices that decode what would reach the robot.

#include "AppPaths.h"
#include "CodeTable.h"
#include "Conversions.h"
#include "DeviceTestbed.h"
#include "EmptySerialPort.h"
#include "EmulatedLegoTower.h"
#include "EmulatedLircDevice.h"
#include "EmulatedUsbUirt.h"
#include "ErrorOf.h"
#include "InfraredDevice.h"
#include "IniFile.h"
#include "LegoSendCommandThread.h"
#include "LegoSerialTower.h"
#include "LircDevice.h"
#include "RobosapienCommands.h"
#include "SharedConstants.h"
#include "TempTree.h"
#include "TransmitObject.h"
#include "UIRT.h"
#include "UirtDriverLibrary.h"
#include "VirtualRobotDevice.h"
#include "WorkerExceptions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <grp.h>
#include <linux/lirc.h>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <tuple>
#include <unistd.h>

using namespace quillon;
using namespace quillon::testbed;
using namespace std::chrono_literals;

namespace {

// The installed tree: factory databases, generated code tables and the driver library.
class InstalledTree {
public:
    // Points the executable path at the build's output folder for as long as the object lives. The
    // destructor passes an empty override, so a later test does not read this tree by accident.
    InstalledTree() { setExePathOverrideForTests(QUILLON_BIN_DIR); }
    ~InstalledTree() { setExePathOverrideForTests({}); }
};

// A command's name and the numeric code an emulated receiver must decode when that command is
// sent.
struct Expected {
    std::string command;
    uint32_t code;
};

// The commands of a robot that send something, with the robot code each must arrive as.
std::vector<Expected> codedCommands(const std::string& robot) {
    // The robot's command list sets the order, and the lego-serial table supplies the codes.
    // Commands absent from that table, or whose code is LABEL_NONE, are left out. The code text is
    // turned into a number with strToInt, so "142" is expected to arrive as 142.
    const TRobosapienCommands commands(robot, robotCodesPath() + robot + "-codes.txt");
    const TCodeTable lego(robotCodesPath(), robotCodesPath() + robot + "-lego-serial.txt");
    std::vector<Expected> result;
    for (int i = 0; i < commands.getCommandCount(); ++i) {
        const std::string& name = commands.getCommandDetailsByIndex(i).commandName;
        const std::string* code = lego.findCode(name);
        if (code != nullptr && !sameText(*code, LABEL_NONE)) {
            result.push_back({name, static_cast<uint32_t>(strToInt(*code))});
        }
    }
    return result;
}

// Collects what the worker threads report while it exists.
class ReportedErrors {
public:
    // Worker threads call the handler from their own threads, so each message is appended under
    // the mutex. The destructor removes the handler, because the lambda holds this and would
    // otherwise point to a freed object.
    ReportedErrors() {
        setWorkerExceptionHandler([this](const std::string& message) {
            const std::lock_guard lock(mutex_);
            errors_.push_back(message);
        });
    }
    ~ReportedErrors() { setWorkerExceptionHandler(nullptr); }

    // Returns a copy taken under the lock, so the test can read it while workers may still append.
    std::vector<std::string> errors() {
        const std::lock_guard lock(mutex_);
        return errors_;
    }

private:
    // Guards errors_ between the reporting threads and the test thread.
    std::mutex mutex_;
    std::vector<std::string> errors_;
};

// What the virtual robot received.
class VirtualRobotFrames : public TVirtualRobotListener {
public:
    // Registers as a listener in the constructor and removes itself in the destructor. The device
    // therefore never holds a pointer to a destroyed listener.
    explicit VirtualRobotFrames(TVirtualRobotDevice& device) : device_(device) { device_.addListener(this); }
    ~VirtualRobotFrames() override { device_.removeListener(this); }

    // Locked because frames() copies the same list from the test thread.
    void frameReceived(const TVirtualRobotFrame& frame) override {
        const std::lock_guard lock(mutex_);
        frames_.push_back(frame);
    }
    std::vector<TVirtualRobotFrame> frames() {
        const std::lock_guard lock(mutex_);
        return frames_;
    }

private:
    TVirtualRobotDevice& device_;
    std::mutex mutex_;
    std::vector<TVirtualRobotFrame> frames_;
};

// Parameterised by robot name; the suite is instantiated with the four robots in kRobots.
class RoundTrip : public ::testing::TestWithParam<std::string> {};

const auto kRobots = ::testing::Values("ROBOSAPIEN_V1", "ROBOSAPIEN_V2", "ROBORAPTOR_V1", "ROBOREPTILE_V1");

} // namespace

// For each coded command, the test transmits it once and waits until the device is idle. It then
// waits for one more frame than was counted before, and the newest decoded frame must carry the
// table's code. Counting the frames first makes each wait cover only this command's frame.
TEST_P(RoundTrip, EveryCommandArrivesThroughTheUsbUirt) {
    EmulatedUsbUirt uirt("/dev/ttyUSB0");
    InstalledTree tree;
    TUirtDriverLibrary library;
    // Initialisation through the driver library must succeed before a device is built;
    // library.reason() gives the cause of a failure.
    ASSERT_TRUE(TUIRT::initDevice(library)) << library.reason();
    TUIRT device(GetParam(), library);
    const std::vector<Expected> commands = codedCommands(GetParam());
    // More than ten coded commands are required, so an empty or mostly-none table cannot pass.
    ASSERT_GT(commands.size(), 10u);
    for (const Expected& expected : commands) {
        const size_t before = uirt.frames().size();
        device.transmit(expected.command, 1, 0);
        ASSERT_TRUE(device.waitUntilIdle(5s));
        ASSERT_TRUE(uirt.waitForFrames(before + 1, 5s)) << expected.command;
        EXPECT_EQ(uirt.frames().back().code, expected.code) << expected.command;
    }
}

// The same round trip through the emulated tower. Detection must have recorded /dev/ttyS2 in
// TLegoSerialTower::detectedPort.
TEST_P(RoundTrip, EveryCommandArrivesThroughTheLegoTower) {
    EmulatedLegoTower tower("/dev/ttyS2");
    InstalledTree tree;
    ASSERT_TRUE(TLegoSerialTower::initDevice());
    EXPECT_EQ(TLegoSerialTower::detectedPort, "/dev/ttyS2");
    TLegoSerialTower device(GetParam());
    for (const Expected& expected : codedCommands(GetParam())) {
        const size_t before = tower.frames().size();
        device.transmit(expected.command, 1, 0);
        ASSERT_TRUE(device.waitUntilIdle(5s));
        ASSERT_TRUE(tower.waitForFrames(before + 1, 5s)) << expected.command;
        EXPECT_EQ(tower.frames().back().code, expected.code) << expected.command;
    }
}

// The same round trip through the emulated LIRC device. Every write must then have succeeded with
// the robot carrier and the device's duty cycle.
TEST_P(RoundTrip, EveryCommandArrivesThroughTheLinuxInfraredDevice) {
    EmulatedLircDevice lirc("/dev/lirc0");
    InstalledTree tree;
    std::string accessProblems;
    ASSERT_TRUE(TLircDevice::initDevice(accessProblems));
    EXPECT_EQ(TLircDevice::detectedPath, "/dev/lirc0");
    TLircDevice device(GetParam());
    for (const Expected& expected : codedCommands(GetParam())) {
        const size_t before = lirc.frames().size();
        device.transmit(expected.command, 1, 0);
        ASSERT_TRUE(device.waitUntilIdle(5s));
        ASSERT_TRUE(lirc.waitForFrames(before + 1, 5s)) << expected.command;
        EXPECT_EQ(lirc.frames().back().code, expected.code) << expected.command;
    }
    for (const LircWrite& write : lirc.writes()) {
        EXPECT_EQ(write.error, 0);
        EXPECT_EQ(write.carrierHz, kRobotCarrierHz);
        EXPECT_EQ(write.dutyCyclePercent, TLircDevice::kDutyCyclePercent);
    }
}

// No emulated hardware is involved here: frames reach the test through the listener. Each frame
// must hold a decoded code with the bit count robotCodeBitCount gives and the robot carrier. It
// must also name a command whose lego-serial code equals the sent code; that command may differ
// from the one sent when several commands share a code.
TEST_P(RoundTrip, EveryCommandArrivesAtTheVirtualRobotAsTheRobotWouldTakeIt) {
    InstalledTree tree;
    TVirtualRobotDevice device(GetParam());
    VirtualRobotFrames received(device);
    const TCodeTable lego(robotCodesPath(), robotCodesPath() + GetParam() + "-lego-serial.txt");
    for (const Expected& expected : codedCommands(GetParam())) {
        device.transmit(expected.command, 1, 0);
        ASSERT_TRUE(device.waitUntilIdle(5s));
        const TVirtualRobotFrame frame = received.frames().back();
        ASSERT_TRUE(frame.code.has_value()) << expected.command;
        EXPECT_EQ(frame.code->code, expected.code) << expected.command;
        EXPECT_EQ(frame.code->bitCount, robotCodeBitCount(expected.code)) << expected.command;
        EXPECT_EQ(frame.carrierHz, kRobotCarrierHz);
        // The command it shows sends that very code (the first of the commands that share it).
        ASSERT_FALSE(frame.commandName.empty()) << expected.command;
        EXPECT_EQ(strToInt(*lego.findCode(frame.commandName)), static_cast<int>(expected.code))
            << expected.command;
    }
    // Exactly one frame per coded command, and none more.
    EXPECT_EQ(received.frames().size(), codedCommands(GetParam()).size());
}

INSTANTIATE_TEST_SUITE_P(Robots, RoundTrip, kRobots);

// On ROBORAPTOR_V1, each frame sent for Sleep is shown as Stop, the first command that shares its
// code. A count of 3 gives three frames numbered 0, 1 and 2.
TEST(VirtualRobotTest, CommandsSharingACodeShowAsTheFirstOfThemAndRepeatsCountUp) {
    InstalledTree tree;
    TVirtualRobotDevice device("ROBORAPTOR_V1");
    VirtualRobotFrames received(device);
    device.transmit("Sleep", 3, 0);
    ASSERT_TRUE(device.waitUntilIdle(5s));
    const auto frames = received.frames();
    ASSERT_EQ(frames.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(frames[static_cast<size_t>(i)].commandName, "Stop");
        EXPECT_EQ(frames[static_cast<size_t>(i)].frameIndex, i);
    }
    EXPECT_EQ(device.deviceID(), "Virtual Robot");
    EXPECT_EQ(device.primaryFilenameID(), "lirc");
}

TEST(VirtualRobotTest, ACodeThatIsNoPulseListIsRefusedWithItsFileAndLine) {
    TempTree tree;
    tree.write("codes/TOY-lirc.txt", "Walk=39200 50 +6667 -833 +833\nBroken=39200 50 +6667 x\n");
    TVirtualRobotDevice device("TOY");
    const std::string error = errorOf([&] { device.transmit("Broken", 1, 0); });
    EXPECT_NE(error.find("The \"Broken\" command's code cannot be sent: (parsePulseCode) "),
              std::string::npos)
        << error;
    EXPECT_NE(error.find("(" + tree.path("codes/TOY-lirc.txt") + ", line 2)"), std::string::npos) << error;
}

// The shared test bed hides the machine's own devices. With no transmitter found and
// realThenVirtual chosen, the virtual robot is taken. The message is the no-device text and the
// virtual-robot text joined by a blank line.
TEST(DetectionTest, WithoutATransmitterTheVirtualRobotStandsInAndSaysSo) {
    const auto testbed = DeviceTestbed::shared(); // hides the machine's own devices
    InstalledTree tree;
    TUirtDriverLibrary library;
    const TDeviceDetection detection =
        TInfraredDevice::initDevice("ROBOSAPIEN_V2", {"-NOUSB"}, library, TDeviceChoice::realThenVirtual);
    ASSERT_NE(detection.device, nullptr);
    EXPECT_EQ(detection.device->deviceID(), "Virtual Robot");
    EXPECT_EQ(detection.aboutLabel, "     Infrared Device Used: Virtual Robot");
    EXPECT_EQ(detection.message, std::string(TInfraredDevice::kNoDeviceMessage) + "\r\n\r\n" +
                                     TInfraredDevice::kVirtualRobotMessage);
}

// Choosing virtualRobot takes it without opening the tower at all and reports "(none)". With
// realThenVirtual, the tower that is present wins.
TEST(DetectionTest, TheVirtualRobotIsChosenOnPurposeOrTakesSecondPlace) {
    EmulatedLegoTower tower("/dev/ttyS2");
    InstalledTree tree;
    TUirtDriverLibrary library;
    const TDeviceDetection chosen =
        TInfraredDevice::initDevice("ROBOSAPIEN_V1", {"-NOUSB"}, library, TDeviceChoice::virtualRobot);
    ASSERT_NE(chosen.device, nullptr);
    EXPECT_EQ(chosen.device->deviceID(), "Virtual Robot");
    EXPECT_EQ(chosen.message, "(none)");
    EXPECT_EQ(tower.openCount(), 0);
    const TDeviceDetection detected =
        TInfraredDevice::initDevice("ROBOSAPIEN_V1", {"-NOUSB"}, library, TDeviceChoice::realThenVirtual);
    ASSERT_NE(detected.device, nullptr);
    EXPECT_EQ(detected.device->deviceID(), "Lego Serial Tower: /dev/ttyS2");
    EXPECT_EQ(detected.message, "(none)");
}

// A GPIO transmitter on /dev/lirc1 is the only device, so detection finds it there.
TEST(LircDeviceTest, CountedAndTimedRepeatsKeepTheGapAndAClearEndsThem) {
    EmulatedLircDevice lirc("/dev/lirc1", EmulatedLircDevice::kGpioTransmitter);
    InstalledTree tree;
    std::string accessProblems;
    ASSERT_TRUE(TLircDevice::initDevice(accessProblems));
    TLircDevice device("ROBOSAPIEN_V1");
    EXPECT_EQ(device.deviceID(), "Linux infrared: /dev/lirc1");

    // Stop is 8 bits: a frame of about 27 ms, then the 50 ms gap.
    device.transmit("Stop", 3, 0);
    ASSERT_TRUE(device.waitUntilIdle(5s));
    ASSERT_TRUE(lirc.waitForFrames(3, 2s));
    const auto counted = lirc.frames();
    ASSERT_EQ(counted.size(), 3u);
    for (size_t i = 1; i < counted.size(); ++i) {
        // Three Stop frames: each starts at least 75 ms after the previous one, from about 27 ms
        // of frame plus the 50 ms gap, and less than 250 ms after it.
        EXPECT_GE(counted[i].time - counted[i - 1].time, 75ms);
        EXPECT_LT(counted[i].time - counted[i - 1].time, 250ms);
    }

    const auto timedStart = std::chrono::steady_clock::now();
    // A count of -1 with 1000 ms repeats for that long. The request must end between 1 and 1.5 s
    // and give 8 to 15 frames.
    device.transmit("Walk_Forward", -1, 1000);
    ASSERT_TRUE(device.waitUntilIdle(5s));
    const auto timedEnd = std::chrono::steady_clock::now();
    EXPECT_GE(timedEnd - timedStart, 1000ms);
    EXPECT_LT(timedEnd - timedStart, 1500ms);
    // The frames beyond the first three belong to the timed request.
    const size_t timedFrames = lirc.frames().size() - 3;
    EXPECT_GE(timedFrames, 8u);
    EXPECT_LE(timedFrames, 15u);

    device.transmit("Walk_Forward", -1, 5000);
    // A 5 s request is cleared once two of its frames have arrived. The device must go idle within
    // 1 s, and no frame may arrive in the next 300 ms.
    ASSERT_TRUE(lirc.waitForFrames(3 + timedFrames + 2, 2s));
    device.Clear();
    ASSERT_TRUE(device.waitUntilIdle(1s));
    const size_t afterClear = lirc.frames().size();
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(lirc.frames().size(), afterClear);
    for (const auto& frame : lirc.frames()) {
        // Only Stop (0x8E) and Walk_Forward (0x86) were sent on this robot, so any other code
        // means a corrupted frame.
        EXPECT_TRUE(frame.code == 0x8E || frame.code == 0x86) << frame.code;
    }
    // The carrier was set once, before the first frame.
    const auto requests = lirc.ioctls();
    // Across all the requests, LIRC_SET_SEND_CARRIER must have been issued exactly once.
    EXPECT_EQ(std::count(requests.begin(), requests.end(), LIRC_SET_SEND_CARRIER), 1);
    EXPECT_EQ(lirc.carrierHz(), kRobotCarrierHz);
}

TEST(LircDeviceTest, AFailedWriteIsReportedForItsRequestAndTheNextOneIsSent) {
    EmulatedLircDevice lirc("/dev/lirc0");
    InstalledTree tree;
    ReportedErrors reported;
    std::string accessProblems;
    ASSERT_TRUE(TLircDevice::initDevice(accessProblems));
    TLircDevice device("ROBOSAPIEN_V2");
    // Every write now fails with EIO, so a count of 2 must stop after its first failed write. The
    // failure must show up both in lastFailure and, once, in the worker handler.
    lirc.setWriteError(EIO);
    device.transmit("Stop", 2, 0);
    ASSERT_TRUE(device.waitUntilIdle(2s));
    const std::string failed =
        "(TLircDevice.sendFrame) Unable to send to /dev/lirc0, error: " + std::to_string(EIO) +
        " (Input/output error).";
    EXPECT_EQ(device.lastFailure(), failed);
    EXPECT_EQ(reported.errors(), std::vector<std::string>{failed});
    // The failed request ended with its first frame.
    EXPECT_EQ(lirc.writes().size(), 1u);

    // With writes working again, the next request must go out: Stop on ROBOSAPIEN_V2 is 0x3AA.
    // lastFailure is cleared, and no new report is added.
    lirc.setWriteError(0);
    device.transmit("Stop", 1, 0);
    ASSERT_TRUE(device.waitUntilIdle(2s));
    ASSERT_TRUE(lirc.waitForFrames(1, 2s));
    EXPECT_EQ(lirc.frames()[0].code, 0x3AAu);
    EXPECT_EQ(device.lastFailure(), "");
    EXPECT_EQ(reported.errors().size(), 1u);
}

// A continuous walk's first frame must leave within 100 ms of the request. A Stop sent mid-walk
// replaces the walk: the last frame is Stop, the one before it is a walk frame, and they are at
// least the 75 ms frame-plus-gap apart.
TEST(LircDeviceTest, ARequestStartsAtOnceAndReplacesTheOneGoingOn) {
    EmulatedLircDevice lirc("/dev/lirc0");
    InstalledTree tree;
    std::string accessProblems;
    ASSERT_TRUE(TLircDevice::initDevice(accessProblems));
    TLircDevice device("ROBOSAPIEN_V1");
    const auto start = std::chrono::steady_clock::now();
    device.transmit("Walk_Forward", -1, 5000);
    ASSERT_TRUE(lirc.waitForFrames(1, 2s));
    EXPECT_LT(lirc.frames()[0].time - start, 100ms);
    ASSERT_TRUE(lirc.waitForFrames(3, 2s));
    device.transmit("Stop", 1, 0);
    ASSERT_TRUE(device.waitUntilIdle(2s));
    std::this_thread::sleep_for(200ms);
    const auto frames = lirc.frames();
    ASSERT_GE(frames.size(), 4u);
    EXPECT_EQ(frames.back().code, 0x8Eu);
    EXPECT_EQ(frames[frames.size() - 2].code, 0x86u);
    // The new request kept the last frame's gap, and no walk frame came after it.
    EXPECT_GE(frames.back().time - frames[frames.size() - 2].time, 75ms);
}

// /dev/lirc0 probes as receive-only, and /dev/lirc1, which has no device, as not LIRC. Detection
// must pass the receiver and take the transmitter on /dev/lirc2. The receiver sees only the two
// feature queries and no write.
TEST(DetectionTest, AReceiverIsSkippedForTheTransmitterAfterIt) {
    EmulatedLircDevice receiver("/dev/lirc0", EmulatedLircDevice::kReceiver);
    EmulatedLircDevice transmitter("/dev/lirc2", EmulatedLircDevice::kGpioTransmitter);
    InstalledTree tree;
    EXPECT_EQ(TLircDevice::probe("/dev/lirc0").result, TLircDevice::TProbeResult::receiveOnly);
    EXPECT_EQ(TLircDevice::probe("/dev/lirc1").result, TLircDevice::TProbeResult::notLirc);
    TUirtDriverLibrary library;
    const TDeviceDetection detection = TInfraredDevice::initDevice("ROBOSAPIEN_V1", {"-NOUSB"}, library);
    ASSERT_NE(detection.device, nullptr);
    EXPECT_EQ(detection.aboutLabel, "     Infrared Device Used: Linux infrared: /dev/lirc2");
    EXPECT_EQ(detection.message, "(none)");
    // The receiver was asked for its features (by the test's probe and detection's) and nothing else.
    EXPECT_EQ(receiver.ioctls(), (std::vector<unsigned long>{LIRC_GET_FEATURES, LIRC_GET_FEATURES}));
    EXPECT_TRUE(receiver.writes().empty());
}

// With only a receiver present, detection returns no device and the plain no-device message.
TEST(DetectionTest, AReceiverAloneIsNoTransmitter) {
    EmulatedLircDevice receiver("/dev/lirc0", EmulatedLircDevice::kReceiver);
    InstalledTree tree;
    TUirtDriverLibrary library;
    const TDeviceDetection detection = TInfraredDevice::initDevice("ROBOSAPIEN_V1", {"-NOUSB"}, library);
    EXPECT_EQ(detection.device, nullptr);
    EXPECT_EQ(detection.message, TInfraredDevice::kNoDeviceMessage);
}

// Detection as a user who may not open the device: a child process that gives up root.
TEST(DetectionTest, ADeviceTheUserMayNotOpenIsNamedWithItsGroupAndTheUdevRule) {
    // The check runs in a forked child that drops to uid and gid 65534. That user must be able to
    // reach the test bed's folders and sockets, but not the device itself.
    EmulatedLircDevice lirc("/dev/lirc0");
    InstalledTree tree;
    const auto testbed = DeviceTestbed::shared();
    // The test bed's folders and sockets open to everyone, the device to root and the video group only.
    ASSERT_EQ(::chmod(testbed->rootDir().c_str(), 0755), 0);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(testbed->rootDir())) {
        if (entry.is_directory() || entry.is_socket()) {
            ::chmod(entry.path().c_str(), entry.is_socket() ? 0777 : 0755);
        }
    }
    // The device's backing file is owned by root and group 44 with mode 0660, so the unprivileged
    // child cannot open it.
    ASSERT_EQ(::chown(lirc.backingPath().c_str(), 0, 44), 0);
    ASSERT_EQ(::chmod(lirc.backingPath().c_str(), 0660), 0);
    // The expected message names group 44, so its name is looked up on this machine.
    const group* video = ::getgrgid(44);
    ASSERT_NE(video, nullptr);
    const std::string groupName = video->gr_name;

    int pipe[2];
    ASSERT_EQ(::pipe(pipe), 0);
    const pid_t child = ::fork();
    // The child drops supplementary groups and sets the gid before the uid, since the process can
    // no longer change its gid once it has given up root. If any step fails, the text "could not
    // give up root" is sent instead and the comparison fails. _exit ends the child without running
    // the parent's exit handlers.
    if (child == 0) {
        ::close(pipe[0]);
        std::string result = "could not give up root";
        if (::setgroups(0, nullptr) == 0 && ::setgid(65534) == 0 && ::setuid(65534) == 0) {
            TUirtDriverLibrary library;
            result = TInfraredDevice::initDevice("ROBOSAPIEN_V1", {"-NOUSB"}, library).message;
        }
        [[maybe_unused]] const ssize_t written = ::write(pipe[1], result.data(), result.size());
        ::_exit(0);
    }
    ::close(pipe[1]);
    // The parent has closed its write end, so read returns 0 once the child exits. The loop
    // collects the whole message however the writes are split.
    std::string message;
    char buffer[512];
    for (ssize_t got; (got = ::read(pipe[0], buffer, sizeof buffer)) > 0;) {
        message.append(buffer, static_cast<size_t>(got));
    }
    ::close(pipe[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    // The no-device text is followed by a blank line and advice naming the device, its group, the
    // usermod command and the udev rule.
    EXPECT_EQ(
        message,
        std::string(TInfraredDevice::kNoDeviceMessage) +
            "\r\n\r\nQuillon may not use the infrared transmitter /dev/lirc0. It belongs to the group \"" +
            groupName + "\": add yourself to it (sudo usermod -aG " + groupName +
            " $USER, then log out and in again), or give the desktop user access with a udev rule: put "
            "the line\r\nKERNEL==\"lirc[0-9]*\", SUBSYSTEM==\"lirc\", TAG+=\"uaccess\"\r\ninto "
            "/etc/udev/rules.d/70-quillon-lirc.rules, then run \"sudo udevadm control --reload\" and "
            "\"sudo udevadm trigger\".");
}

// The same counted, timed and cleared requests through the tower. Here the frames of a count of 3
// must be at least 50 ms apart, and exactly three must arrive even 200 ms after the last.
TEST(LegoTowerDeviceTest, CountedAndTimedRepeatsAndClear) {
    EmulatedLegoTower tower("/dev/ttyS2");
    InstalledTree tree;
    ASSERT_TRUE(TLegoSerialTower::initDevice());
    TLegoSerialTower device("ROBOSAPIEN_V1");

    device.transmit("Stop", 3, 0);
    ASSERT_TRUE(device.waitUntilIdle(5s));
    ASSERT_TRUE(tower.waitForFrames(3, 2s));
    std::this_thread::sleep_for(200ms);
    const auto counted = tower.frames();
    ASSERT_EQ(counted.size(), 3u);
    for (size_t i = 1; i < counted.size(); ++i) {
        EXPECT_GE(counted[i].time - counted[i - 1].time, 50ms);
    }

    const auto timedStart = std::chrono::steady_clock::now();
    device.transmit("Walk_Forward", -1, 1000);
    ASSERT_TRUE(device.waitUntilIdle(5s));
    const auto timedEnd = std::chrono::steady_clock::now();
    EXPECT_GE(timedEnd - timedStart, 1000ms);
    EXPECT_LT(timedEnd - timedStart, 1500ms);
    std::this_thread::sleep_for(100ms);
    const size_t timedFrames = tower.frames().size() - 3;
    EXPECT_GE(timedFrames, 8u);

    device.transmit("Walk_Forward", -1, 5000);
    ASSERT_TRUE(tower.waitForFrames(3 + timedFrames + 2, 2s));
    device.Clear();
    ASSERT_TRUE(device.waitUntilIdle(1s));
    std::this_thread::sleep_for(150ms);
    const size_t afterClear = tower.frames().size();
    std::this_thread::sleep_for(300ms);
    // After Clear, and a 150 ms settling wait, the frame count must stay the same for 300 ms.
    EXPECT_EQ(tower.frames().size(), afterClear);
    for (const auto& frame : tower.frames()) {
        EXPECT_TRUE(frame.code == 0x8E || frame.code == 0x86) << frame.code;
    }
}

// A wake-up ahead puts the tower's wake-up byte on the air at once: a lone pulse that decodes as no
// frame. The first request within the awake window needs no wake-up byte of its own, and waits only
// for what is left of the pause; after the window the request wakes the tower itself.
TEST(LegoTowerDeviceTest, AWakeUpAheadReachesNoRobotAndSparesTheNextRequestItsWakeUp) {
    using Lego = TLegoSendCommandThread;
    struct Case {
        const char* what;
        // How long after the start of the wake-up burst the request is made.
        std::optional<std::chrono::milliseconds> requestAfter; // none: no request follows
        // Whether the request must send a wake-up byte of its own, which is true only after the
        // awake window has ended.
        bool ownWakeUp;
    };
    const Case cases[] = {
        {"no request", std::nullopt, false},
        {"a request during the pause", 20ms, false},
        {"a request within the window", 300ms, false},
        {"a request after the window", Lego::kAwakeWindow + 300ms, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EmulatedLegoTower tower("/dev/ttyS2");
        InstalledTree tree;
        ASSERT_TRUE(TLegoSerialTower::initDevice());
        TLegoSerialTower device("ROBOSAPIEN_V1");
        // Polls for up to 2 s until the tower has seen count bursts, then returns all of them. A
        // burst is any pulse on the air, whether or not it decodes as a frame.
        const auto burstsSoFar = [&](size_t count) {
            const auto deadline = std::chrono::steady_clock::now() + 2s;
            while (tower.bursts().size() < count && std::chrono::steady_clock::now() < deadline) {
                std::this_thread::sleep_for(2ms);
            }
            return tower.bursts();
        };
        device.wakeAhead();
        const std::vector<IrBurst> woken = burstsSoFar(1);
        ASSERT_EQ(woken.size(), 1u);
        // The wake-up burst alone must decode as no frame, and with no request none ever follows.
        EXPECT_TRUE(tower.frames().empty());
        if (!c.requestAfter) {
            std::this_thread::sleep_for(300ms);
            EXPECT_TRUE(tower.frames().empty());
            EXPECT_EQ(tower.bursts().size(), 1u);
            continue;
        }
        std::this_thread::sleep_until(woken[0].start + *c.requestAfter);
        const auto requested = std::chrono::steady_clock::now();
        device.transmit("Stop", 1, 0);
        ASSERT_TRUE(device.waitUntilIdle(5s));
        ASSERT_TRUE(tower.waitForFrames(1, 2s));
        const auto frames = tower.frames();
        const auto bursts = tower.bursts();
        ASSERT_EQ(frames.size(), 1u);
        EXPECT_EQ(frames[0].code, 0x8Eu);
        // The wake-up ahead, the request's own wake-up byte if it needs one, the frame.
        ASSERT_EQ(bursts.size(), c.ownWakeUp ? 3u : 2u);
        // Never sooner than the pause after the last wake-up byte.
        EXPECT_GE(frames[0].time - bursts[bursts.size() - 2].start, Lego::kWakeUpPause);
        // A request that wakes the tower itself waits the full pause after its request. A request
        // within the window made after the pause has passed goes out sooner than a pause. The 20
        // ms case waits only the rest of the pause, so it has no upper bound here.
        if (c.ownWakeUp) {
            EXPECT_GE(frames[0].time - requested, Lego::kWakeUpPause);
        } else if (*c.requestAfter >= Lego::kWakeUpPause) {
            EXPECT_LT(frames[0].time - requested, Lego::kWakeUpPause);
        }
    }
}

TEST(LegoTowerDeviceTest, AFailedWriteIsReportedAndTheNextRequestIsSent) {
    EmulatedLegoTower tower("/dev/ttyS2");
    ReportedErrors reported;
    // The sender thread is driven directly on this port, so the first write fails with EBADF and
    // is reported once.
    TSerialPort port; // not open yet, so the first request cannot be written
    TLegoSendCommandThread sender(port);
    sender.start();
    sender.send(0x8E, 1, 0);
    ASSERT_TRUE(sender.waitUntilIdle(2s));
    const std::string failed =
        "(TLegoSerialTower.sapienSend) Unable to write to file, error: " + std::to_string(EBADF) + ".";
    EXPECT_EQ(sender.lastFailure(), failed);
    EXPECT_EQ(reported.errors(), std::vector<std::string>{failed});

    // The port is opened as the tower's device would open it: at the tower's infrared baud with
    // RTS raised. The next request of count 2 then arrives, and lastFailure is cleared.
    ASSERT_TRUE(port.open("/dev/ttyS2"));
    ASSERT_TRUE(port.configure(EmulatedLegoTower::kInfraredBaud));
    ASSERT_TRUE(port.setRTS(true));
    sender.send(0x8E, 2, 0);
    ASSERT_TRUE(sender.waitUntilIdle(2s));
    ASSERT_TRUE(tower.waitForFrames(2, 2s));
    EXPECT_EQ(tower.frames()[0].code, 0x8Eu);
    EXPECT_EQ(sender.lastFailure(), "");
    EXPECT_EQ(reported.errors().size(), 1u);
}

TEST(LegoTowerDeviceTest, ACodeTheRobotCannotTakeIsRefusedWithItsFileAndLine) {
    EmulatedLegoTower tower("/dev/ttyS2");
    TempTree tree;
    tree.write("codes/TOY-lego-serial.txt",
               "// an 8-bit robot\nWalk=142\nBack=-5\nBig=511\nHuge=5000\nWord=12x\nStop=none\n");
    ASSERT_TRUE(TLegoSerialTower::initDevice());
    TLegoSerialTower device("TOY");
    const std::string table = tree.path("codes/TOY-lego-serial.txt");
    for (const auto& [command, line, why] : std::vector<std::tuple<std::string, int, std::string>>{
             {"Back", 3, "-5 is not a robot code"},
             {"Big", 4, "511 is a 12-bit code, but this table's robot takes 8-bit codes"},
             {"Huge", 5, "5000 is not a robot code"},
             {"Word", 6, "'12x' is not a valid integer value"}}) {
        const std::string error = errorOf([&] { device.transmit(command, 1, 0); });
        EXPECT_NE(error.find("The \"" + command + "\" command's code cannot be sent: "), std::string::npos)
            << error;
        EXPECT_NE(error.find(why), std::string::npos) << error;
        EXPECT_NE(error.find("(" + table + ", line " + std::to_string(line) + ")"), std::string::npos)
            << error;
    }
    // A command absent from the table is refused with the table's path.
    const std::string missing = errorOf([&] { device.transmit("Dance", 1, 0); });
    EXPECT_NE(missing.find("does not have an entry in the transmission codes table.\r\n(" + table + ")"),
              std::string::npos)
        << missing;
    // Stop's code is none, so it sends nothing. Only Walk's 142 arrives, exactly once.
    device.transmit("Stop", 1, 0);
    device.transmit("Walk", 1, 0);
    ASSERT_TRUE(device.waitUntilIdle(2s));
    ASSERT_TRUE(tower.waitForFrames(1, 2s));
    std::this_thread::sleep_for(200ms);
    ASSERT_EQ(tower.frames().size(), 1u);
    EXPECT_EQ(tower.frames()[0].code, 142u);
}

// Walk_Forward for 800 ms at about 80 ms per frame with its gap gives roughly 10 frames; 7 to 13
// are accepted. A later 5 s request must stop once cleared: no frame arrives after a 150 ms
// settling wait.
TEST(UsbUirtDeviceTest, TimedRepeatsRunUntilTheirDurationOrAClear) {
    EmulatedUsbUirt uirt("/dev/ttyUSB0");
    InstalledTree tree;
    TUirtDriverLibrary library;
    ASSERT_TRUE(TUIRT::initDevice(library));
    TUIRT device("ROBOSAPIEN_V1", library);
    device.transmit("Walk_Forward", -1, 800);
    ASSERT_TRUE(device.waitUntilIdle(3s));
    std::this_thread::sleep_for(200ms);
    const size_t timed = uirt.frames().size();
    // A frame with its gap takes about 80 ms.
    EXPECT_GE(timed, 7u);
    EXPECT_LE(timed, 13u);
    device.transmit("Walk_Forward", -1, 5000);
    ASSERT_TRUE(uirt.waitForFrames(timed + 2, 2s));
    device.Clear();
    std::this_thread::sleep_for(150ms);
    const size_t afterClear = uirt.frames().size();
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(uirt.frames().size(), afterClear);
}

// -NOUSB skips the UIRT entirely, so the tower on /dev/ttyS3 is found and the UIRT receives no
// command at all.
TEST(DetectionTest, NoUsbSwitchFindsTheTowerOnItsPort) {
    EmulatedUsbUirt uirt("/dev/ttyUSB0");
    EmulatedLegoTower tower("/dev/ttyS3");
    InstalledTree tree;
    TUirtDriverLibrary library;
    const TDeviceDetection detection = TInfraredDevice::initDevice("ROBOSAPIEN_V1", {"-NOUSB"}, library);
    ASSERT_NE(detection.device, nullptr);
    EXPECT_EQ(detection.aboutLabel, "     Infrared Device Used: Lego Serial Tower: /dev/ttyS3");
    EXPECT_EQ(detection.message, "(none)");
    // The USB-UIRT was neither tried nor probed as a tower.
    EXPECT_TRUE(uirt.commands().empty());
}

// The tower port is set in quillon's ini file inside the temporary tree. /dev/ttyS3 finds the
// tower. /dev/ttyS2 finds nothing, because only the set port is tried. A blank setting goes back
// to searching and finds /dev/ttyS3.
TEST(DetectionTest, TheTowerPortSettingIsTheOnlyPortTried) {
    EmulatedLegoTower tower("/dev/ttyS3");
    TempTree tree;
    tree.copyFolders(QUILLON_BIN_DIR, {"codes"});
    TUirtDriverLibrary library;
    struct Case {
        const char* setting;
        const char* found; // the device taken, or none
    };
    for (const Case& setting : {Case{"/dev/ttyS3", "Lego Serial Tower: /dev/ttyS3"},
                                Case{"/dev/ttyS2", nullptr}, Case{" ", "Lego Serial Tower: /dev/ttyS3"}}) {
        TIniFile(IniFileName("quillon"))
            .writeString(SECTION_MAIN_CONFIGURATION, KEY_TOWER_PORT, setting.setting);
        const TDeviceDetection detection = TInfraredDevice::initDevice("ROBOSAPIEN_V1", {"-NOUSB"}, library);
        if (setting.found == nullptr) {
            EXPECT_EQ(detection.device, nullptr) << setting.setting;
        } else {
            ASSERT_NE(detection.device, nullptr) << setting.setting;
            EXPECT_EQ(detection.device->deviceID(), setting.found);
        }
    }
}

// Without -NOUSB, the UIRT wins and the tower is never opened.
TEST(DetectionTest, AUsbUirtComesFirst) {
    EmulatedUsbUirt uirt("/dev/ttyUSB0");
    EmulatedLegoTower tower("/dev/ttyS3");
    InstalledTree tree;
    TUirtDriverLibrary library;
    const TDeviceDetection detection = TInfraredDevice::initDevice("ROBOSAPIEN_V1", {}, library);
    ASSERT_NE(detection.device, nullptr);
    EXPECT_EQ(detection.device->deviceID(), "UIRT: USB");
    EXPECT_EQ(tower.openCount(), 0);
}

TEST(DetectionTest, AUsbUirtThatAnswersBadlyFallsBackToTheTower) {
    // For each listed fault, openUIRT gives the communication failure text, and detection falls
    // back to the tower on /dev/ttyS4.
    for (const UirtFault fault : {UirtFault::BadVersionChecksum}) {
        EmulatedUsbUirt uirt("/dev/ttyUSB1", fault);
        EmulatedLegoTower tower("/dev/ttyS4");
        InstalledTree tree;
        TUirtDriverLibrary library;
        ASSERT_TRUE(library.load());
        EXPECT_EQ(
            TUIRT::openUIRT(library).second,
            "Unable to communicate with USB-UIRT device!  Please check connections and try again.  if you "
            "still "
            "have problems, try unplugging and reconnecting your USB-UIRT.  if problem persists, contact "
            "Technical Support!");
        const TDeviceDetection detection = TInfraredDevice::initDevice("ROBOSAPIEN_V1", {}, library);
        ASSERT_NE(detection.device, nullptr);
        EXPECT_EQ(detection.device->deviceID(), "Lego Serial Tower: /dev/ttyS4");
    }
}

// A predecessor's reply is refused as incompatible firmware. The probe returns -13 for the empty
// port and -1 for a port that does not exist. Detection then finds no device and reports the
// no-device message.
TEST(DetectionTest, APredecessorIsNotAUsbUirtAndAnEmptyPortIsNoTower) {
    EmulatedUsbUirt uirt("/dev/ttyUSB2", UirtFault::PredecessorReply);
    EmptySerialPort empty("/dev/ttyS1");
    InstalledTree tree;
    TUirtDriverLibrary library;
    ASSERT_TRUE(library.load());
    EXPECT_EQ(TUIRT::openUIRT(library).second.rfind("Your USB-UIRT//s firmware is not compatible", 0), 0u);
    EXPECT_EQ(TLegoSerialTower::probe("/dev/ttyS1"), -13);
    EXPECT_EQ(TLegoSerialTower::probe("/dev/ttyS5"), -1);
    const TDeviceDetection detection = TInfraredDevice::initDevice("ROBOSAPIEN_V1", {}, library);
    EXPECT_EQ(detection.device, nullptr);
    EXPECT_EQ(detection.message, TInfraredDevice::kNoDeviceMessage);
}

// A UIRT that never answers gives an invalid handle and the communication failure text.
TEST(DetectionTest, ASilentUsbUirtIsNoDevice) {
    EmulatedUsbUirt uirt("/dev/ttyUSB3", UirtFault::Silent);
    InstalledTree tree;
    TUirtDriverLibrary library;
    ASSERT_TRUE(library.load());
    const auto [handle, reason] = TUIRT::openUIRT(library);
    EXPECT_EQ(handle, INVALID_HANDLE_VALUE);
    EXPECT_EQ(reason.rfind("Unable to communicate with USB-UIRT device!", 0), 0u);
}

namespace {

// An emulated transmitter and the device that drives it.
struct Transmitter {
    // Used in failure messages to say which transmitter a check was about.
    std::string name;
    // Reads the decoded frames from this transmitter's emulator.
    std::function<std::vector<ReceivedFrame>()> frames;
    // The driver for this transmitter, owned here and handed to TTransmitObject as a raw pointer.
    std::unique_ptr<TInfraredDevice> device;
};

struct ContinuousCase {
    const char* command;
    // How long its frames must keep coming: the wait time for a command that repeats until cleared;
    // an ordinary command goes out once, its duration being 0.
    std::chrono::milliseconds repeatsFor;
};

} // namespace

// The playback engine's continuous play (wait time and repeat override -1), with a shorter wait.
TEST(ContinuousPlayTest, FramesKeepComingForTheDurationThenStop) {
    // kWait is passed as the wait time, with -1 as the repeat override. A command whose repeat
    // count is -1 must then keep sending for kWait, and any other command is sent once.
    constexpr auto kWait = 1000ms;
    EmulatedUsbUirt uirt("/dev/ttyUSB0");
    EmulatedLegoTower tower("/dev/ttyS2");
    EmulatedLircDevice lirc("/dev/lirc0");
    InstalledTree tree;
    const std::string robot = "ROBOSAPIEN_V2";
    const TRobosapienCommands commands(robot, robotCodesPath() + robot + "-codes.txt");
    const TCodeTable codes(robotCodesPath(), robotCodesPath() + robot + "-lego-serial.txt");
    TUirtDriverLibrary library;
    ASSERT_TRUE(TUIRT::initDevice(library));
    ASSERT_TRUE(TLegoSerialTower::initDevice());
    std::vector<Transmitter> transmitters;
    transmitters.push_back(
        {"USB-UIRT", [&] { return uirt.frames(); }, std::make_unique<TUIRT>(robot, library)});
    transmitters.push_back(
        {"LEGO tower", [&] { return tower.frames(); }, std::make_unique<TLegoSerialTower>(robot)});
    std::string accessProblems;
    ASSERT_TRUE(TLircDevice::initDevice(accessProblems));
    transmitters.push_back(
        {"Linux infrared", [&] { return lirc.frames(); }, std::make_unique<TLircDevice>(robot)});
    for (Transmitter& transmitter : transmitters) {
        TTransmitObject transmit(transmitter.device.get(), commands);
        for (const ContinuousCase& c : {ContinuousCase{"Walk_Forward", kWait}, ContinuousCase{"Stop", 0ms}}) {
            const std::string what = transmitter.name + " " + c.command;
            const TCommandDetails& command = commands.getCommandByName(c.command);
            // Checks that the case table agrees with the robot's command list: only the command
            // that repeats until cleared may have a duration.
            ASSERT_EQ(command.repeatCount == -1, c.repeatsFor > 0ms) << what;
            const size_t before = transmitter.frames().size();
            const auto start = std::chrono::steady_clock::now();
            transmit.sendCommandToRobot(&command, static_cast<int>(kWait.count()), -1);
            ASSERT_TRUE(transmitter.device->waitUntilIdle(5s)) << what;
            std::this_thread::sleep_for(300ms);
            const std::vector<ReceivedFrame> all = transmitter.frames();
            // Only the frames that arrived after this case started are kept.
            const std::vector<ReceivedFrame> frames(all.begin() + static_cast<std::ptrdiff_t>(before),
                                                    all.end());
            ASSERT_FALSE(frames.empty()) << what;
            // The first frame must come within 300 ms, and no gap between frames may reach 250 ms.
            // The last frame must fall within 250 ms before, or 400 ms after, the expected
            // duration. Every frame must carry the command's lego-serial code.
            EXPECT_LT(frames.front().time - start, 300ms) << what;
            for (size_t i = 1; i < frames.size(); ++i) {
                EXPECT_LT(frames[i].time - frames[i - 1].time, 250ms) << what << " frame " << i;
            }
            EXPECT_GE(frames.back().time - start, c.repeatsFor - 250ms) << what;
            EXPECT_LT(frames.back().time - start, c.repeatsFor + 400ms) << what;
            for (const ReceivedFrame& frame : frames) {
                EXPECT_EQ(frame.code, static_cast<uint32_t>(strToInt(*codes.findCode(c.command)))) << what;
            }
            std::this_thread::sleep_for(300ms);
            // Another 300 ms with no new frame shows that the repeats really stopped.
            EXPECT_EQ(transmitter.frames().size(), all.size()) << what << ": frames after the end";
        }
    }
}
