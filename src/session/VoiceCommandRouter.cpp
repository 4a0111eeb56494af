/*
 * Turns recognised text into a TVoiceAction and carries it out. actOn extracts the phrase and
 * checks for "terminate" first. After that the first match wins, in this order: the my-commands
 * page, a command group's page, stop script, play script, a voice-activated script, and finally a
 * robot command. Robot commands go through sendCommand, which remembers the last name sent so that
 * "again" can repeat it. The stop command is looked up by its label, and sendStop throws
 * EQuillonError when the robot has none.
 */
#include "VoiceCommandRouter.h"

#include "PlaySapienThread.h"
#include "QuillonSession.h"
#include "ScriptPlayControl.h"
#include "SharedConstants.h"
#include "Trace.h"
#include "VoiceVocabulary.h"

namespace quillon {

// startBlock may be an empty function; actOn then plays from the top.
TVoiceCommandRouter::TVoiceCommandRouter(TQuillonSession& session, std::function<std::string()> startBlock)
    : session_(session), startBlock_(std::move(startBlock)) {}

TVoiceAction TVoiceCommandRouter::actOn(const std::string& recognisedText) {
    TVoiceAction action;
    action.phrase = TVoiceVocabulary::phraseOfResult(recognisedText);
    const std::string& phrase = action.phrase;
    TScriptPlayControl& play = session_.playControl();
    // Without a phrase the action stays vaNothing with an empty phrase.
    if (phrase.empty()) {
        return action;
    }
    if (phrase == TVoiceVocabulary::kTerminate) {
        // Stopping the script may already send the robot's stop; the explicit sendStop goes out
        // regardless and throws when no stop command is assigned.
        play.stopPlayingTheScript();
        sendStop("(TfrmVoiceControl.processRecognitionResult)");
        action.kind = TVoiceAction::vaTerminate;
        return action;
    }
    const TRobosapienCommands& commands = session_.commandDatabase();
    const TCommandDetails* command = commands.getCommandByRecoPhrase(phrase);
    // A command labelled LABEL_IGNORE_OFF is sent even while voice commands are ignored.
    const bool ignoreOff = command != nullptr && command->specialUsageLabel == LABEL_IGNORE_OFF;
    const std::string script = session_.voiceToScript().findByVoiceCommand(phrase);
    if (phrase == TVoiceVocabulary::kMyCommands) {
        action = {TVoiceAction::vaShowTab, phrase, "tabMyCommands"};
    } else if (const TCommandGroupDetails* group = commands.getCommandGroupByRecoPhrase(phrase)) {
        action = {TVoiceAction::vaShowTab, phrase, "tab" + group->groupName};
    } else if (phrase == TVoiceVocabulary::kStopScript) {
        play.stopPlayingTheScript();
        action.kind = TVoiceAction::vaStopScript;
    } else if (phrase == TVoiceVocabulary::kPlayScript) {
        play.startPlayingTheScript(startBlock_ ? startBlock_() : std::string());
        action.kind = TVoiceAction::vaPlayScript;
    } else if (!script.empty()) {
        action = {TVoiceAction::vaChangeScript, phrase,
                  session_.layout().buildScriptFilespec(session_.robotName(), script)};
        play.changeScript(action.detail);
    } else if (command != nullptr) {
        if (ignoreOff || !session_.playThread().getIgnoreStatus()) {
            sendCommand(*command);
            // The detail is lastCommandName_: after "again" it is the repeated command, and it
            // stays empty when there was none and the stop was sent instead.
            action = {TVoiceAction::vaCommand, phrase, lastCommandName_};
        } else {
            action = {TVoiceAction::vaIgnored, phrase, command->commandName};
        }
    }
    return action;
}

void TVoiceCommandRouter::speechHeard() {
    session_.transmitObject().wakeAhead();
}

void TVoiceCommandRouter::voiceRecoCommandToRobot(const std::string& phrase) {
    // A phrase that names no command sends nothing.
    if (const TCommandDetails* command = session_.commandDatabase().getCommandByRecoPhrase(phrase)) {
        sendCommand(*command);
    }
}

void TVoiceCommandRouter::sendCommand(const TCommandDetails& command) {
    if (command.specialUsageLabel != LABEL_AGAIN) {
        session_.liveCommands().play(command.commandName);
        // Only commands other than "again" are recorded, so "again" always repeats a real command;
        // stops sent through sendStop are not recorded.
        lastCommandName_ = command.commandName;
    } else if (!lastCommandName_.empty()) {
        trace("voice", "(VOICERECO) Repeating last command (" + lastCommandName_ + ").");
        session_.liveCommands().play(lastCommandName_);
    } else {
        sendStop("(TfrmVoiceControl.voiceRecoCommandToRobot)");
    }
}

void TVoiceCommandRouter::sendStop(const char* context) {
    const TCommandDetails* stop = session_.commandDatabase().getCommandBySpecialUsageLabel(LABEL_STOP);
    if (stop == nullptr) {
        // The error reaches actOn's caller.
        throw EQuillonError(std::string(context) + " The STOP ROBOT command has not been assigned.");
    }
    session_.liveCommands().play(stop->commandName);
}

// vaNothing gives "nothing".
std::string describeVoiceAction(const TVoiceAction& action) {
    switch (action.kind) {
    case TVoiceAction::vaShowTab:
        return "commands page " + action.detail;
    case TVoiceAction::vaStopScript:
        return "script stopped";
    case TVoiceAction::vaPlayScript:
        return "script playing";
    case TVoiceAction::vaChangeScript:
        return "script " + action.detail + " playing";
    case TVoiceAction::vaCommand:
        return "command " + action.detail;
    case TVoiceAction::vaIgnored:
        return "command " + action.detail + " ignored (commands are being ignored)";
    case TVoiceAction::vaTerminate:
        return "robot stopped, listening ends";
    case TVoiceAction::vaNothing:
        break;
    }
    return "nothing";
}

} // namespace quillon
