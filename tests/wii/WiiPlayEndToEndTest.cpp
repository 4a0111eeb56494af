// The Wii remote drives the robot: an emulated remote's buttons and gestures, through hidapi, the
// Wii map, the play handler and the playback engine, to the robot codes an emulated LEGO tower
// decodes.

#include "GestureCorpus.h"
#include "GestureModel.h"
#include "WiiPlayRig.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace quillon;
using namespace quillon::testbed;
using namespace std::chrono_literals;

namespace {

constexpr uint16_t kButtonUp = 0x0800;
constexpr uint16_t kButtonA = 0x0008;
constexpr uint16_t kButtonB = 0x0004;
constexpr uint16_t kButton1 = 0x0002;
constexpr uint32_t kWalkForward = 134;
constexpr uint32_t kForwardStep = 166;
constexpr uint32_t kRightArmUp = 129;
constexpr uint32_t kStop = 142;
constexpr uint32_t kRightHandStrike1 = 197;

class WiiPlayEndToEndTest : public ::testing::Test {
protected:
    // Presses and lets go of a button; true when the tower has decoded frames more frames in all.
    bool click(uint16_t button, size_t frames) {
        EXPECT_TRUE(rig.setButtons(button));
        EXPECT_TRUE(rig.setButtons(0));
        return rig.pump([&] { return rig.tower.frames().size() >= frames; }, 4s);
    }

    WiiPlayRig rig{true};
};

} // namespace

TEST_F(WiiPlayEndToEndTest, MappedButtonsTheShiftLayerAndTheBuiltInStop) {
    ASSERT_TRUE(rig.attach());
    // Up in the normal layer walks; the command goes out when the button is let go.
    ASSERT_TRUE(click(kButtonUp, 1));
    EXPECT_EQ(rig.codes().back(), kWalkForward);
    EXPECT_EQ(rig.handler().lastCommand(), "Walk_Forward");

    // A is the built-in shift button: letting go of it changes the layer and sends nothing.
    ASSERT_TRUE(rig.setButtons(kButtonA));
    ASSERT_TRUE(rig.setButtons(0));
    EXPECT_EQ(rig.map().shiftMode, 1);
    EXPECT_EQ(rig.handler().lastCommand(), "Walk_Forward");
    ASSERT_TRUE(click(kButtonUp, 2));
    EXPECT_EQ(rig.codes().back(), kForwardStep);

    // Back to the normal layer; button 1 raises the right arm.
    ASSERT_TRUE(rig.setButtons(kButtonA));
    ASSERT_TRUE(rig.setButtons(0));
    EXPECT_EQ(rig.map().shiftMode, 0);
    ASSERT_TRUE(click(kButton1, 3));
    EXPECT_EQ(rig.codes().back(), kRightArmUp);

    // B is the built-in stop: the robot's command labelled stop, whatever it is called, at once.
    ASSERT_TRUE(click(kButtonB, 4));
    EXPECT_EQ(rig.codes().back(), kStop);
    EXPECT_EQ(rig.handler().lastCommand(), "stop");
    EXPECT_TRUE(rig.handler().buttonsHeld().empty());

    const std::vector<std::pair<uint32_t, uint32_t>> firstMessages(rig.posted.begin(),
                                                                   rig.posted.begin() + 2);
    EXPECT_EQ(firstMessages, (std::vector<std::pair<uint32_t, uint32_t>>{{WM_WIIMOTE_BUTTON_DOWN, 2048},
                                                                         {WM_WIIMOTE_BUTTON_UP, 2048}}));
    EXPECT_TRUE(rig.errors.empty()) << rig.errors.front();
}

TEST_F(WiiPlayEndToEndTest, AGestureMadeWithZHeldIsDetectedClassifiedAndSent) {
    ASSERT_TRUE(rig.attach());
    // A performance the patterns never saw (the held-out test range).
    const std::vector<TWiiDataSample> punch = gestures::performGesture(
        "punch-forward", gestures::gestureSeed("ROBOSAPIEN_V1", "punch-forward", gestures::kTestFirst));
    ASSERT_TRUE(rig.setNunchukButtons(0x02)); // Z down: recording starts
    EXPECT_TRUE(rig.link().recording);
    std::atomic<bool> finished{false};
    std::thread player = rig.replay(punch, 800, 1600, finished);
    const bool ended = rig.pump([&] { return finished.load() && !rig.gestures.empty(); }, 15s);
    player.join();
    ASSERT_TRUE(ended);
    ASSERT_TRUE(rig.setNunchukButtons(0x03)); // Z up: the gesture was already over

    // The detector saw the motion start and, once the remote was at rest, end.
    const auto has = [&](uint32_t message, uint32_t wParam) {
        return std::find(rig.posted.begin(), rig.posted.end(), std::make_pair(message, wParam)) !=
               rig.posted.end();
    };
    EXPECT_TRUE(has(WM_WIIMOTE_GESTURE_START, 0));
    EXPECT_TRUE(has(WM_WIIMOTE_GESTURE_END, 0));
    EXPECT_EQ(rig.gestures, std::vector<std::string>{"punch-forward"});
    EXPECT_EQ(rig.gestureCommands, std::vector<std::string>{"Right_Hand_Strike_1"});
    ASSERT_TRUE(rig.pump([&] { return !rig.tower.frames().empty(); }, 4s));
    EXPECT_EQ(rig.codes().back(), kRightHandStrike1);
    EXPECT_FALSE(rig.link().recording);
    EXPECT_TRUE(rig.errors.empty()) << rig.errors.front();
}

TEST_F(WiiPlayEndToEndTest, LettingGoOfTheGestureButtonEndsTheGesture) {
    ASSERT_TRUE(rig.attach());
    const std::vector<TWiiDataSample> punch = gestures::performGesture(
        "punch-forward", gestures::gestureSeed("ROBOSAPIEN_V1", "punch-forward", gestures::kTestFirst + 1));
    ASSERT_TRUE(rig.setNunchukButtons(0x02));
    // The tower is woken while the gesture is made, so its command need not wait for the wake-up;
    // the wake-up itself is no robot frame.
    ASSERT_TRUE(rig.pump([&] { return !rig.tower.bursts().empty(); }, 2s));
    EXPECT_TRUE(rig.tower.frames().empty());
    std::atomic<bool> finished{false};
    std::thread player = rig.replay(punch, 300, 150, finished);
    const bool played = rig.pump([&] { return finished.load(); }, 15s);
    player.join();
    ASSERT_TRUE(played);
    EXPECT_TRUE(rig.gestures.empty()); // the remote has not been at rest long enough
    ASSERT_TRUE(rig.setNunchukButtons(0x03));
    ASSERT_TRUE(rig.pump([&] { return !rig.gestures.empty(); }, 4s));
    EXPECT_EQ(rig.gestures, std::vector<std::string>{"punch-forward"});
    ASSERT_TRUE(rig.pump([&] { return !rig.tower.frames().empty(); }, 4s));
    EXPECT_EQ(rig.codes().back(), kRightHandStrike1);
    EXPECT_TRUE(rig.errors.empty()) << rig.errors.front();
}

TEST(WiiPlayHandlerTest, RepeatingOneShotChordAndScriptBindings) {
    WiiPlayRig rig(false, "ROBOSAPIEN_V2",
                   "Walk_Forward, wiiButton, 0, (wiiButton: wiiButtonUp)\r\n"
                   "Right_Arm_Up, wiiButton, 0, (wiiButton: wiiButton1)\r\n"
                   "Left_Arm_Up, wiiButton, 0, (wiiButton: wiiButton2)\r\n"
                   "Both_Arms_Up, wiiButton, 0, (wiiButton: wiiButton1 + wiiButton2)\r\n"
                   "SCRIPT: dance.rsm, wiiButton, 0, (wiiButton: wiiButtonHome)\r\n");
    TWiiMoteEventHandler_play& play = rig.handler();
    const auto executed = [&](const std::string& command) {
        return std::count(rig.history.begin(), rig.history.end(), "Button command executed: " + command);
    };
    // A repeating command starts on the press and stops with the release.
    play.buttonDown(wbButtonUp);
    EXPECT_EQ(executed("Walk_Forward"), 1);
    play.buttonUp(wbButtonUp);
    EXPECT_EQ(executed("Walk_Forward"), 1);
    EXPECT_EQ(rig.session().liveCommands().lastCommand(), "STOP_TRANSMITTING");

    // One-shot commands: 1 held while 2 is pressed and let go sends 1's command, and again when 1 is let
    // go; the chord's one-shot command is never sent.
    play.buttonDown(wbButton1);
    play.buttonDown(wbButton2);
    EXPECT_EQ(play.buttonsHeld(), (std::vector<uint32_t>{wbButton1, wbButton2}));
    play.buttonUp(wbButton2);
    EXPECT_EQ(executed("Right_Arm_Up"), 1);
    EXPECT_EQ(executed("Left_Arm_Up"), 0);
    play.buttonUp(wbButton1);
    EXPECT_EQ(executed("Right_Arm_Up"), 2);
    EXPECT_EQ(executed("Both_Arms_Up"), 0);
    EXPECT_EQ(rig.session().liveCommands().lastCommand(), "Right_Arm_Up");

    // A script binding makes that script the current one and plays it; nothing is sent by the button.
    rig.tree.write(rig.tree.userPath("data/ROBOSAPIEN_V2/script_files/default/dance.rsm"),
                   "D0, Roar, 25, 65, 300, 23, start, , , , 2000, \r\n");
    const size_t before = rig.history.size();
    play.buttonDown(wbButtonHome);
    play.buttonUp(wbButtonHome);
    EXPECT_EQ(rig.history.size(), before);
    EXPECT_TRUE(
        rig.pump([&] { return rig.session().playControl().playMode() == TScriptPlayControl::pmPlaying; }));
    EXPECT_TRUE(rig.errors.empty()) << rig.errors.front();
}
