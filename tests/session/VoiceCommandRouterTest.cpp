// What voice control does with each recognised phrase, on a real session: the engine, the play
// control and an emulated LEGO tower.

#include "VoiceCommandRouter.h"

#include "ErrorOf.h"
#include "SessionTestbed.h"
#include "VoiceCommandToScript.h"

using namespace quillon;
using namespace quillon::testbed;
using namespace std::chrono_literals;

namespace {

// Builds on the testbed's session, so each phrase goes through the router into the session's live
// commands and on to the emulated tower, whose frames the tests read.
class VoiceCommandRouterTest : public SessionTestbed {
protected:
    TVoiceAction say(const std::string& text) { return router.actOn(text); }

    // The live command the engine was last given, once it has taken it.
    std::string lastLive() { return session->liveCommands().lastCommand(); }

    // Initialised after the base constructor has built the session, so dereferencing it here is
    // valid; as a member of the derived class, the router is also destroyed before the base
    // destructor resets the session it refers to.
    TVoiceCommandRouter router{*session};
};

// The kind is used directly as an index, so the names must follow the enumerators' order and cover
// each one; comparing these names makes a failed expectation print words instead of numbers.
std::string kindName(TVoiceAction::TKind kind) {
    static const char* const names[] = {"nothing", "tab",     "stop script", "play script",
                                        "script",  "command", "ignored",     "terminate"};
    return names[kind];
}

} // namespace

TEST_F(VoiceCommandRouterTest, EachKindOfPhrase) {
    const struct {
        std::string text;
        TVoiceAction::TKind kind;
        std::string detail;
    } cases[] = {
        {"", TVoiceAction::vaNothing, ""},
        {"   ", TVoiceAction::vaNothing, ""},
        {"WALK_FORWARD", TVoiceAction::vaCommand, "Walk_Forward"},
        // Only the first word counts; its underscores are the phrase's blanks.
        {"TURN_RIGHT WALK_FORWARD", TVoiceAction::vaCommand, "Turn_Right"},
        {"GO_FORWARD", TVoiceAction::vaCommand, "Walk_Forward"},
        {"MOVES", TVoiceAction::vaShowTab, "tabMoves"},
        {"MY_COMMANDS", TVoiceAction::vaShowTab, "tabMyCommands"},
        {"SING_A_SONG", TVoiceAction::vaNothing, ""},
    };
    for (const auto& c : cases) {
        const TVoiceAction action = say(c.text);
        EXPECT_EQ(kindName(action.kind), kindName(c.kind)) << c.text;
        EXPECT_EQ(action.detail, c.detail) << c.text;
    }
    EXPECT_EQ(lastLive(), "Walk_Forward"); // "GO FORWARD" was the last command given
    // The tab, empty and unknown phrases that follow leave the remembered name at the last command
    // resolved.
    EXPECT_EQ(router.lastCommandName(), "Walk_Forward");
}

TEST_F(VoiceCommandRouterTest, AgainRepeatsTheLastCommandOrStopsTheRobotFirst) {
    // The first "again" of a run has nothing to repeat: the robot is stopped, by the command labelled
    // "stop" whatever it is called.
    EXPECT_EQ(say("AGAIN").kind, TVoiceAction::vaCommand);
    // The testbed renamed Stop to Halt, so finding Halt here shows that the stop command was
    // chosen by its label.
    EXPECT_EQ(lastLive(), "Halt");
    ASSERT_TRUE(tower.waitForFrames(1, 3s));
    EXPECT_EQ(codes().front(), kStopCode);
    say("TURN_RIGHT");
    // Another wording of again, which now repeats Turn_Right instead of stopping the robot.
    say("DO_IT_AGAIN");
    EXPECT_EQ(lastLive(), "Turn_Right");
    EXPECT_EQ(router.lastCommandName(), "Turn_Right");
}

TEST_F(VoiceCommandRouterTest, WhileIgnoringOnlyIgnoreOffReachesTheRobotButScriptsStillPlay) {
    const std::string dance = script("dance.rsm", "D0, Burp, 25, 65, 300, 23, start, , , , 2000, \r\n");
    session->voiceToScript().newMapping("dance now", "dance.rsm");
    say("IGNORE_COMMANDS");
    // The ignore state lives in the play thread and changes only after the posted messages reach
    // the play control, hence the pumping.
    ASSERT_TRUE(pumpUntil([&] { return session->playThread().getIgnoreStatus(); }));
    const TVoiceAction ignored = say("WALK_FORWARD");
    EXPECT_EQ(kindName(ignored.kind), "ignored");
    EXPECT_EQ(ignored.detail, "Walk_Forward");
    // The ignored command is never given to the engine, so the last live command is still the one
    // that switched ignoring on.
    EXPECT_EQ(lastLive(), "Ignore_On");

    // A voice-activated script plays from its top.
    const TVoiceAction played = say("DANCE_NOW");
    EXPECT_EQ(kindName(played.kind), "script");
    // The detail is the full path that script() wrote, not the mapped file name.
    EXPECT_EQ(played.detail, dance);
    EXPECT_EQ(control().playMode(), TScriptPlayControl::pmPlaying);
    EXPECT_NE(session->scriptDocument().findByIDOrNil("D0"), nullptr);
    EXPECT_EQ(kindName(say("STOP_SCRIPT").kind), "stop script");
    EXPECT_EQ(control().playMode(), TScriptPlayControl::pmIdle);
    EXPECT_EQ(kindName(say("PLAY_SCRIPT").kind), "play script");
    EXPECT_EQ(control().playMode(), TScriptPlayControl::pmPlaying);

    // Switching ignoring off reaches the engine as a command even while commands are being
    // ignored.
    EXPECT_EQ(kindName(say("ACCEPT_COMMANDS").kind), "command");
    ASSERT_TRUE(pumpUntil([&] { return !session->playThread().getIgnoreStatus(); }));
    EXPECT_EQ(kindName(say("WALK_FORWARD").kind), "command");
}

TEST_F(VoiceCommandRouterTest, TerminateStopsTheScriptAndTheRobot) {
    control().loadScript(script("walk.rsm", "W0, Walk_Forward, 25, 65, 300, 23, start, , , , 5000, \r\n"));
    control().startPlayingTheScript();
    ASSERT_TRUE(tower.waitForFrames(1, 3s));
    EXPECT_EQ(kindName(say("TERMINATE").kind), "terminate");
    EXPECT_EQ(control().playMode(), TScriptPlayControl::pmIdle);
    EXPECT_EQ(lastLive(), "Halt");
    ASSERT_TRUE(tower.waitForFrames(2, 3s));
    // The tower saw the script's walk and then the stop that terminate sent, and nothing else.
    EXPECT_EQ(codes(), (std::vector<uint32_t>{kWalkCode, kStopCode}));
}

TEST_F(VoiceCommandRouterTest, TerminateWithoutAStopCommandSaysSo) {
    // With the label removed, no command is labelled stop; errorOf captures the message the router
    // raises.
    session->commandDatabase().getCommandByName("Halt").specialUsageLabel = "none";
    EXPECT_EQ(errorOf([&] { say("TERMINATE"); }),
              "(TfrmVoiceControl.processRecognitionResult) The STOP ROBOT command has not been assigned.");
}
