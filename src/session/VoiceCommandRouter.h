#pragma once

#include <functional>
#include <string>

namespace quillon {

class TCommandDetails;
class TQuillonSession;

// What voice control did with a recognised phrase.
struct TVoiceAction {
    enum TKind {
        vaNothing, // no words, or a phrase that names nothing
        vaShowTab, // detail: the tab's name ("tabMyCommands", "tab" + group name)
        vaStopScript,
        vaPlayScript,
        vaChangeScript, // detail: the script file
        vaCommand,      // detail: the command sent to the robot
        vaIgnored,      // detail: the command not sent while voice input is ignored
        vaTerminate,    // the robot was stopped and listening ends
    };
    TKind kind = vaNothing;
    std::string phrase;
    std::string detail;
};

// What the action did, in a few words ("command Walk_Forward", "script stopped").
std::string describeVoiceAction(const TVoiceAction& action);

// Turns a recognised phrase into what it stands for: a command for the robot, a voice-activated
// script, playing or stopping the current script, a page of commands to show, or the end of
// listening. The voice control window and the headless listener share it; the robot side goes through
// the session's play control and live commands, the page is the caller's to show. Main thread.
class TVoiceCommandRouter {
public:
    // startBlock: where "PLAY SCRIPT" starts the script (empty: from the top); none means the top.
    explicit TVoiceCommandRouter(TQuillonSession& session, std::function<std::string()> startBlock = {});
    void setStartBlock(std::function<std::string()> startBlock) { startBlock_ = std::move(startBlock); }

    TVoiceAction actOn(const std::string& recognisedText);
    // Speech has begun: the transmitter gets ready, so that the command the speech may bring goes
    // out sooner.
    void speechHeard();

    // A command by its phrase; "again" repeats the last one sent by voice, or stops the robot when
    // there is none yet.
    void voiceRecoCommandToRobot(const std::string& phrase);
    const std::string& lastCommandName() const { return lastCommandName_; }

private:
    void sendCommand(const TCommandDetails& command);
    void sendStop(const char* context);

    TQuillonSession& session_;
    std::function<std::string()> startBlock_;
    std::string lastCommandName_;
};

} // namespace quillon
