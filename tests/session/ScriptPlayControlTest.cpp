// The one play control on a real session: the engine, the document lock, the instance messenger and
// an emulated LEGO tower that decodes what would reach the robot.

#include "ScriptPlayControl.h"

#include "ErrorOf.h"
#include "SessionTestbed.h"

using namespace quillon;
using namespace quillon::testbed;
using namespace std::chrono_literals;

namespace {

constexpr uint32_t kWalk = kWalkCode;
constexpr uint32_t kStop = kStopCode;
constexpr uint32_t kBurp = kBurpCode;

class ScriptPlayControlTest : public SessionTestbed, public TPlayControlListener {
protected:
    ScriptPlayControlTest() { control().addListener(this); }

    void playModeChanged(TPlayMode mode) override { modes.push_back(mode); }
    void blockStarted(const std::string& blockID) override { started.push_back(blockID); }
    void waitingForTrigger() override { ++waits; }
    void triggered(const std::string& scriptName) override { triggers.push_back(scriptName); }

    std::vector<TPlayMode> modes;
    std::vector<std::string> started;
    std::vector<std::string> triggers;
    int waits = 0;
};

} // namespace

TEST_F(ScriptPlayControlTest, StopSendsTheCommandLabelledStopOnce) {
    control().loadScript(script("walk.rsm", "W0, Walk_Forward, 25, 65, 300, 23, start, , , , 5000, \r\n"));
    control().playAndBroadcast({});
    ASSERT_TRUE(pumpUntil([&] { return started.size() == 1; }));
    ASSERT_TRUE(tower.waitForFrames(1, 3s));
    control().stopAndBroadcast();
    EXPECT_EQ(control().playMode(), TScriptPlayControl::pmIdle);
    EXPECT_EQ(session->liveCommands().lastCommand(), "Halt");
    ASSERT_TRUE(tower.waitForFrames(2, 3s));
    EXPECT_EQ(codes(), (std::vector<uint32_t>{kWalk, kStop}));
    {
        const std::lock_guard lock(bus.mutex);
        ASSERT_EQ(bus.sent.size(), 2u);
        EXPECT_EQ(bus.sent[0].name, MSG_START_PLAY);
        EXPECT_EQ(bus.sent[1].name, MSG_END_PLAY);
    }

    // The user's own stop, in any letter case, is not sent a second time when playing stops.
    control().startPlayingTheScript();
    ASSERT_TRUE(tower.waitForFrames(3, 3s));
    session->liveCommands().play("HALT");
    ASSERT_TRUE(pumpUntil([&] { return control().playMode() == TScriptPlayControl::pmIdle; }));
    ASSERT_TRUE(tower.waitForFrames(4, 3s));
    std::this_thread::sleep_for(400ms);
    EXPECT_EQ(codes(), (std::vector<uint32_t>{kWalk, kStop, kWalk, kStop}));
    EXPECT_EQ(errorsSoFar(), std::vector<std::string>{});
}

TEST_F(ScriptPlayControlTest, ALiveCommandThatEndsPlayingIsWhatTheRobotIsLeftWith) {
    // The stop sent when playing ends would replace a live command the tower has not begun to send,
    // and otherwise undo it: the user's command must be the robot's last.
    control().loadScript(script("walk.rsm", "W0, Walk_Forward, 25, 65, 300, 23, start, , , , 5000, \r\n"));
    for (int round = 0; round < 3; ++round) {
        control().startPlayingTheScript();
        ASSERT_TRUE(tower.waitForFrames(static_cast<size_t>(2 * round + 1), 3s));
        session->liveCommands().play("Burp");
        ASSERT_TRUE(pumpUntil([&] { return control().playMode() == TScriptPlayControl::pmIdle; }));
        ASSERT_TRUE(tower.waitForFrames(static_cast<size_t>(2 * round + 2), 3s));
        pumpFor(400ms);
    }
    EXPECT_EQ(codes(), (std::vector<uint32_t>{kWalk, kBurp, kWalk, kBurp, kWalk, kBurp}));
    EXPECT_EQ(errorsSoFar(), std::vector<std::string>{});
}

TEST_F(ScriptPlayControlTest, AnEndPostedBeforePlayingBeganNeitherEndsItNorUndoesItsLiveCommand) {
    // The engine's idle start posts an end before anything plays; here it is handed on only after a
    // live command has ended the run, as a busy main thread would.
    ASSERT_TRUE(mailbox.waitFor(WM_PLAY_HAS_ENDED, 1, 3s));
    control().loadScript(script("walk.rsm", "W0, Walk_Forward, 25, 65, 300, 23, start, , , , 5000, \r\n"));
    control().startPlayingTheScript();
    ASSERT_TRUE(tower.waitForFrames(1, 3s));
    session->liveCommands().play("Burp");
    ASSERT_TRUE(tower.waitForFrames(2, 3s));
    ASSERT_TRUE(mailbox.waitFor(WM_PLAY_HAS_ENDED, 2, 3s));
    ASSERT_TRUE(pumpUntil([&] { return control().playMode() == TScriptPlayControl::pmIdle; }));
    pumpFor(400ms);
    EXPECT_EQ(codes(), (std::vector<uint32_t>{kWalk, kBurp}));

    // Playing again after that end still plays.
    control().startPlayingTheScript();
    ASSERT_TRUE(tower.waitForFrames(3, 3s));
    pumpFor(200ms);
    EXPECT_EQ(control().playMode(), TScriptPlayControl::pmPlaying);
    EXPECT_EQ(errorsSoFar(), std::vector<std::string>{});
}

TEST_F(ScriptPlayControlTest, AReleasedTriggerResumesPlaying) {
    control().loadScript(script("hold.rsm", "H0, Wait_For_Trigger, 25, 65, 300, 23, start, H1, , , 100, \r\n"
                                            "H1, Burp, 25, 88, 300, 23, H0, , , , 600, \r\n"));
    control().startPlayingTheScript();
    // The engine asks for the pause before it says which block it started: both may not have come yet.
    ASSERT_TRUE(pumpUntil([&] { return waits == 1 && !started.empty(); }));
    EXPECT_EQ(control().playMode(), TScriptPlayControl::pmPaused);
    EXPECT_EQ(started, (std::vector<std::string>{"H0"}));

    // Another robot's trigger and another message version change nothing; ours releases the block.
    const auto ours = static_cast<uint32_t>(session->messenger().ownRobotID());
    session->messenger().receive(MSG_TRIGGER_ROBOT, (1u << 16) | (ours + 1), 0);
    session->messenger().receive(MSG_TRIGGER_ROBOT, (2u << 16) | ours, 0);
    session->messenger().receive(MSG_TRIGGER_ROBOT, (1u << 16) | ours, 0);
    ASSERT_TRUE(pumpUntil([&] { return started.size() == 2; }));
    EXPECT_EQ(triggers, (std::vector<std::string>{""}));
    EXPECT_EQ(started, (std::vector<std::string>{"H0", "H1"}));
    ASSERT_TRUE(pumpUntil([&] { return control().playMode() == TScriptPlayControl::pmIdle; }));
    EXPECT_EQ(modes, (std::vector<TPlayMode>{TScriptPlayControl::pmPlaying, TScriptPlayControl::pmPaused,
                                             TScriptPlayControl::pmPlaying, TScriptPlayControl::pmIdle}));
    ASSERT_TRUE(tower.waitForFrames(2, 3s));
    EXPECT_EQ(codes(), (std::vector<uint32_t>{kBurp, kStop}));
}

TEST_F(ScriptPlayControlTest, AChangedScriptPlaysWithItsOwnLoopSetting) {
    control().loadScript(script("once.rsm",
                                "VRX_SCRIPT_SETTINGS, loop=false, -1, -1, -1, -1, , , , , -1, \r\n"
                                "O0, Walk_Forward, 25, 65, 300, 23, start, , , , 5000, \r\n"));
    control().startPlayingTheScript();
    ASSERT_TRUE(pumpUntil([&] { return started.size() == 1; }));
    const std::string looping =
        script("loop.rsm", "VRX_SCRIPT_SETTINGS, loop = TRUE, -1, -1, -1, -1, , , , , -1, \r\n"
                           "L0, Burp, 25, 65, 300, 23, start, , , , 50, \r\n");
    control().changeScript(looping);
    EXPECT_TRUE(control().loop());
    // The new script starts from its top and goes round until stopped.
    ASSERT_TRUE(pumpUntil([&] { return started.size() >= 4; }));
    EXPECT_EQ(std::vector<std::string>(started.begin(), started.begin() + 4),
              (std::vector<std::string>{"O0", "L0", "L0", "L0"}));
    EXPECT_EQ(control().playMode(), TScriptPlayControl::pmPlaying);
    control().stopPlayingTheScript();
}

TEST_F(ScriptPlayControlTest, AScriptThatFailsToLoadLeavesTheCurrentOnePlaying) {
    control().loadScript(script("walk.rsm", "W0, Walk_Forward, 25, 65, 300, 23, start, W1, , , 300, \r\n"
                                            "W1, Burp, 25, 88, 300, 23, W0, , , , 300, \r\n"));
    control().setLoop(true);
    control().startPlayingTheScript();
    ASSERT_TRUE(pumpUntil([&] { return started.size() == 1; }));
    const std::string broken = script("broken.rsm", "B0, Burp, 25, 65, 300, 23, start, B1, , , 100, \r\n"
                                                    "B1, Moonwalk, 25, 88, 300, 23, B0, , , , 100, \r\n");
    const std::string message = errorOf([&] { control().changeScript(broken); });
    EXPECT_TRUE(StartsWith(message, "(TScriptFile.load) Line 2 of the script file " + broken + ":", true))
        << message;
    EXPECT_EQ(control().playMode(), TScriptPlayControl::pmPlaying);
    EXPECT_TRUE(control().loop());
    EXPECT_NE(session->scriptDocument().findByIDOrNil("W1"), nullptr);
    EXPECT_EQ(session->scriptDocument().findByIDOrNil("B0"), nullptr);
    ASSERT_TRUE(pumpUntil([&] { return started.size() >= 3; }));
    EXPECT_EQ(std::vector<std::string>(started.begin(), started.begin() + 3),
              (std::vector<std::string>{"W0", "W1", "W0"}));
    control().stopPlayingTheScript();
}
