/*
 * Tests TTransmitObject against a device that only records what it is asked to send, over a small
 * command table written to a temporary tree. The fixture builds three commands, Dance, Walk and
 * Halt, so the tests can check how repeat counts and wait times reach the device, how commands are
 * found by name and by special usage label, and which inputs raise errors. A last test checks
 * infrared detection when no transmitter is present.
 */
#include "TransmitObject.h"
#include "InfraredDevice.h"
#include "RobosapienCommands.h"
#include "TempTree.h"
#include "UirtDriverLibrary.h"

#include "ErrorOf.h"

#include <gtest/gtest.h>

using namespace quillon;
using quillon::testbed::errorOf;
using quillon::testbed::TempTree;

namespace {

// One call to transmit, compared field by field.
struct Transmission {
    std::string command;
    int repeatCount;
    int durationMs;
    bool operator==(const Transmission&) const = default;
};

// Records each transmit and counts Clear calls; waitUntilIdle always reports idle.
class TRecordingDevice : public TInfraredDevice {
public:
    std::vector<Transmission> sent;
    int clears = 0;

    void transmit(const std::string& commandName, int repeatCount, int durationMs) override {
        sent.push_back({commandName, repeatCount, durationMs});
    }
    std::string primaryFilenameID() const override { return "recording"; }
    std::string deviceID() const override { return "recording"; }
    void Clear() override { ++clears; }
    bool waitUntilIdle(std::chrono::milliseconds) override { return true; }
};

class TransmitObjectTest : public ::testing::Test {
protected:
    TransmitObjectTest() {
        tree.write("graphics/g.bmp", "BM");
        // Three items: Dance with 3 in its repeat field, Walk with -1, and Halt labelled stop with
        // 1.
        tree.write("codes/TOY-codes.txt", "GROUP: Moves, Moves, 1, All, clLime, Moves, g.bmp, MOVES\n"
                                          "ITEM: Dance, 4000, Dance, DANCE, Moves, 0, false, none, 3, true\n"
                                          "ITEM: Walk, -1, Walk, WALK, Moves, 0, true, none, -1, true\n"
                                          "ITEM: Halt, 500, Halt, HALT, Moves, 0, true, stop, 1, true\n");
        commands = std::make_unique<TRobosapienCommands>("TOY", tree.path("codes/TOY-codes.txt"));
    }

    TempTree tree;
    std::unique_ptr<TRobosapienCommands> commands;
    TRecordingDevice device;
};

} // namespace

TEST_F(TransmitObjectTest, RepeatCountsOverridesAndWaitTimes) {
    TTransmitObject transmit(&device, *commands);
    const TCommandDetails& dance = commands->getCommandByName("Dance");
    const TCommandDetails& walk = commands->getCommandByName("Walk");
    // A zero repeat count takes Dance's 3 from the table, and a count of 5 overrides it.
    transmit.sendCommandToRobot(&dance, 0, 0);
    transmit.sendCommandToRobot(&dance, 0, 5);
    // Walk's -1 makes it send indefinitely, and the wait time goes to the device as its duration.
    transmit.sendCommandToRobot(&walk, 4000, 0);
    // The playback engine's continuous play.
    transmit.sendCommandToRobot(&dance, 10'000, -1);
    // A wait of -1 forces a repeat count of -1; Dance still goes out with duration 0, while Walk
    // keeps the 10'000 wait.
    transmit.sendCommandToRobot(&walk, 10'000, -1);
    EXPECT_EQ(
        device.sent,
        (std::vector<Transmission>{
            {"Dance", 3, 0}, {"Dance", 5, 0}, {"Walk", -1, 4000}, {"Dance", -1, 0}, {"Walk", -1, 10'000}}));
    // An indefinite command given a zero wait time is refused.
    EXPECT_EQ(errorOf([&] { transmit.sendCommandToRobot(&walk, 0, 0); }),
              "(TTransmitObject.sendCommandToRobot) Invalid wait time given for a \"transmit indefinetly\" "
              "command.");
    EXPECT_EQ(errorOf([&] { transmit.sendCommandToRobot(nullptr, 0, 0); }),
              "(TTransmitObject.sendCommandToRobot) Invalid command details record.");
}

TEST_F(TransmitObjectTest, ByNameLabelAndStop) {
    TTransmitObject transmit(&device, *commands);
    // Names match regardless of case; the 7 does not change Dance's repeat count of 3.
    transmit.sendCommandToRobotByName("dance", 7);
    transmit.sendCommandToRobotBySpecialUsageLabel("stop", 7);
    // sendStopCommand sends Halt, the command labelled stop; sendClearCommand goes to the device's
    // Clear and sends nothing.
    transmit.sendStopCommand();
    transmit.sendClearCommand();
    EXPECT_EQ(device.sent, (std::vector<Transmission>{{"Dance", 3, 0}, {"Halt", 1, 0}, {"Halt", 1, 0}}));
    EXPECT_EQ(device.clears, 1);
    EXPECT_EQ(errorOf([&] { transmit.sendCommandToRobotByName("Fly", 0); }),
              "(TTransmitObject.sendCommandToRobotByName) There is no command with the name: Fly.");
    EXPECT_EQ(
        errorOf([&] { transmit.sendCommandToRobotBySpecialUsageLabel("guard", 0); }),
        "(TTransmitObject.sendCommandToRobotBySpecialUsageLabel) There is no command with the special usage "
        "label: guard.");
}

TEST_F(TransmitObjectTest, WithoutADeviceEverySendSucceedsSilently) {
    // With a null device, none of these calls throws.
    TTransmitObject transmit(nullptr, *commands);
    transmit.sendCommandToRobotByName("Dance", 0);
    transmit.sendStopCommand();
    transmit.sendClearCommand();
    transmit.sendInteger(5, 1, 0);

    // A table with no items, so no command carries the stop label.
    tree.write("codes/NOSTOP-codes.txt", "GROUP: Moves, Moves, 1, All, clLime, Moves, g.bmp, MOVES\n");
    const TRobosapienCommands noStop("NOSTOP", tree.path("codes/NOSTOP-codes.txt"));
    TTransmitObject withoutStop(&device, noStop);
    EXPECT_EQ(errorOf([&] { withoutStop.sendStopCommand(); }),
              "(TfrmVoiceControl.sendStopCommand) The STOP ROBOT command has not been assigned.");
}

TEST(InfraredDetectionTest, NoTransmitterGivesTheWarningAndNoDevice) {
    TempTree tree;
    TUirtDriverLibrary library;
    // -nousb keeps USB detection from being tried, and no tower is emulated in this test.
    const TDeviceDetection detection = TInfraredDevice::initDevice("TOY", {"-nousb"}, library);
    EXPECT_EQ(detection.device, nullptr);
    EXPECT_EQ(
        detection.message,
        "A USB-UIRT infrared transceiver was not detected and a Lego Serial Tower was not found.\r\n\r\n"
        "You will be able to use the software but when you play a script \r\nyou will not see your "
        "Robosapien move.  If you have a USB-UIRT \r\ninstalled, please visit the technical support "
        "forum.  See the Help \r\nsection for more information and to get a link to the support "
        "\r\nforum.");
    // Confirms the library was never asked to detect a device.
    EXPECT_FALSE(library.detectionTried);
}
