/*
 * Sends a script to a robot as its stored program, and clears stored programs, through a
 * transmitter and a host that shows status, pauses and runs pending messages. A fixed table of
 * program slots, built once, pairs each robot model's buttons with the commands that enter, clear
 * and leave programming mode and with the sequence that erases a program. transferProgram resets
 * the robot, enters programming mode and optionally clears it. It then follows the script's south
 * links and sends one step per block until the chain ends, the step limit is reached or the user
 * aborts; the exit command follows whatever happened. The script lock is held only while blocks
 * are read, never across a pause.
 */
#include "ProgramTransfer.h"

#include "CodeTable.h"
#include "QuillonError.h"
#include "RobosapienCommands.h"
#include "ScriptDocument.h"
#include "ScriptDocumentLock.h"
#include "SharedConstants.h"
#include "TransmitObject.h"

#include <algorithm>
#include <exception>
#include <set>

namespace quillon {

namespace {

// Steps built by name carry an empty status, so clearProgram shows nothing for each step; the
// final status is left empty, so the sequence ends by clearing the status line.
TClearSequence byName(std::vector<std::string> commands, int pauseMs) {
    TClearSequence sequence;
    for (std::string& command : commands) {
        sequence.steps.push_back({{}, std::move(command)});
    }
    sequence.pauseMs = pauseMs;
    return sequence;
}

std::vector<TProgramSlot> buildSlots() {
    const std::string v1 = "ROBOSAPIEN_V1";
    const std::string v2 = "ROBOSAPIEN_V2";
    // Each entry gives the robot, the program button and its caption, then a target of program
    // command, exit command, step limit and optional clear command, then the clear button, its
    // caption and the erase sequence. The last two entries carry their own status texts and a 5000
    // ms pause.
    std::vector<TProgramSlot> slots{
        {v1,
         "cmdLeftTouchSensor",
         "Left Touch Sensor",
         {"Program_Left_Sensor", "Program_Play", 6, {}},
         "cmdLeftTouchClear",
         "Left Touch Sensor",
         byName({"Program_Left_Sensor", "Program_Play"}, 3000)},
        {v1,
         "cmdRightTouchSensor",
         "Right Touch Sensor",
         {"Program_Right_Sensor", "Program_Play", 6, {}},
         "cmdRightTouchClear",
         "Right Touch Sensor",
         byName({"Program_Right_Sensor", "Program_Play"}, 3000)},
        {v1,
         "cmdSonicSensor",
         "Sonic Sensor",
         {"Program_Sonic_Sensor", "Program_Play", 6, {}},
         "cmdSonicSensorClear",
         "Sonic Sensor",
         byName({"Program_Sonic_Sensor", "Program_Play"}, 3000)},
        {v1,
         "cmdMaster",
         "Master",
         {"Program_Main", "Program_Play", 14, {}},
         "cmdMasterClear",
         "Master",
         byName({"Program_Main", "Program_Play"}, 3000)},
        {v2,
         "cmdVisionSensor2",
         "Vision Sensor",
         {"Program_Vision", "Program_Exit", 20, "Program_Clear"},
         "cmdClearVisionSensor2",
         "Vision Sensor",
         byName({"Program_Vision", "Program_Clear", "Program_Exit"}, 3000)},
        {v2,
         "cmdSonicSensor2",
         "Sonic Sensor",
         {"Program_Sound", "Program_Exit", 20, "Program_Clear"},
         "cmdClearSonicSensor2",
         "Sonic Sensor",
         byName({"Program_Sound", "Program_Clear", "Program_Exit"}, 3000)},
        {v2,
         "cmdMaster2",
         "Master",
         {"Program_Master", "Program_Exit", 20, "Program_Clear"},
         "cmdClearMaster2",
         "Master",
         byName({"Program_Master", "Program_Clear", "Program_Exit"}, 3000)},
        {"ROBOPET_V1",
         "cmdMaster3",
         "Master",
         {"program", "program", 20, {}},
         "cmdClearMaster3",
         "Master",
         byName({"program", "program"}, 3000),
         true},
        {"ROBOREPTILE_V1",
         "cmdMasterROBOREPTILE_V1",
         "Master",
         {"Program_Mode", "Program_Play", 20, {}},
         "cmdClearROBOREPTILE_V1",
         {},
         {{{"Entering program mode ...", "Program_Mode"}, {"Clearing program ...", "Program_Play"}},
          5000,
          "Program Cleared ..."}},
        {"ROBOQUAD_V1",
         "cmdMasterROBOQUAD_V1",
         "Master",
         {"Program", "Play_Program", 40, {}},
         "cmdClearROBOQUAD_V1",
         {},
         {{{"Entering program mode ...", "Program"},
           {"Sending erase program command ...", "Erase_Program"},
           {"Exiting program mode, program cleared ...", "Play_Program"}},
          5000,
          {}}},
    };
    return slots;
}

} // namespace

TProgramTransfer::TProgramTransfer(TTransmitObject& transmitter, const TRobosapienCommands& commands,
                                   const TCodeTable& codes, TRobot robot, TScriptDocument& document,
                                   TScriptDocumentLock& lock, TTransferHost& host)
    : transmitter_(transmitter), commands_(commands), codes_(codes), robot_(std::move(robot)),
      document_(document), lock_(lock), host_(host) {}

const std::vector<TProgramSlot>& TProgramTransfer::programSlots() {
    // Built on first use and kept for the run; the language guarantees that the local is
    // initialised once, even when first calls come at the same time.
    static const std::vector<TProgramSlot> slots = buildSlots();
    return slots;
}

std::vector<std::string> TProgramTransfer::commandsOfSlot(const TProgramSlot& slot) {
    // Program and exit commands come first, then the clear command if there is one, then each
    // erase step, in that order.
    std::vector<std::string> names{slot.target.programCommand, slot.target.exitCommand};
    if (!slot.target.clearCommand.empty()) {
        names.push_back(slot.target.clearCommand);
    }
    for (const TClearSequence::Step& step : slot.clearSequence.steps) {
        names.push_back(step.command);
    }
    std::vector<std::string> unique;
    // Duplicates are dropped by exact comparison, keeping the first appearance. For the ROBOPET_V1
    // slot, program and program plus the two erase steps program and program give just program.
    for (const std::string& name : names) {
        if (std::find(unique.begin(), unique.end(), name) == unique.end()) {
            unique.push_back(name);
        }
    }
    return unique;
}

namespace {

// The code tables write "none" where nothing is to be sent: pseudo commands, keys nobody captured.
bool sendsNothing(const std::string* code) {
    // A null code, meaning no table entry, does not count as sending nothing; only a blank code or
    // the none label does.
    return code != nullptr && (trim(*code).empty() || sameText(trim(*code), LABEL_NONE));
}

} // namespace

std::vector<std::string> TProgramTransfer::commandsWithoutCode(const std::vector<std::string>& names,
                                                               const TRobosapienCommands& commands,
                                                               const TCodeTable& codes) {
    std::vector<std::string> missing;
    for (const std::string& name : names) {
        const std::string* code = codes.findCode(name);
        // A name is reported when its command is unknown, when it has no code entry, or when its
        // code is blank or none. Names keep their given order, and duplicates are reported again.
        if (commands.findCommandByName(name) == nullptr || code == nullptr || sendsNothing(code)) {
            missing.push_back(name);
        }
    }
    return missing;
}

bool TProgramTransfer::isSkippedCode(const std::string& commandName) const {
    // A command with no code entry is not skipped; only blank or none codes are.
    return sendsNothing(codes_.findCode(commandName));
}

void TProgramTransfer::sendResetCommandIfAny() {
    const TCommandDetails* reset = commands_.getCommandBySpecialUsageLabel(LABEL_RESET);
    // A robot without a command labelled as reset gets no reset and no status message.
    if (reset == nullptr) {
        return;
    }
    host_.displayStatus("Resetting the robot, one moment please...");
    transmitter_.sendCommandToRobot(reset, 0, 0);
    // A default wait below 1 means no pause after the reset.
    if (reset->defaultWaitTime >= 1) {
        host_.pause(reset->defaultWaitTime);
    }
}

int TProgramTransfer::countActualStepsInScript(int maximumSteps) const {
    host_.displayStatus("Examining script, please wait ... ");
    // The lock is held for the whole count, which only reads the document and never pauses.
    const TScriptDocumentLockGuard guard(lock_);
    int count = 0;
    std::set<const TCommandBlock*> visited;
    for (const TCommandBlock* block = document_.getFirstCommandBlock();
         block != nullptr && count < maximumSteps && visited.insert(block).second;
         block = document_.findByIDOrNil(block->southLink)) {
        // Blocks with skipped codes are counted too, and a wait block counts once however many
        // stops it becomes, so the total shown can differ from the steps sent.
        if (commands_.findCommandByName(block->commandName) == nullptr) {
            throw EQuillonError("(TfrmTransfer.countActualStepsInScript) Unable to find a command named:" +
                                inputExcerpt(block->commandName) + ".");
        }
        ++count;
    }
    return count;
}

void TProgramTransfer::transferProgram(const TTransferTarget& target) {
    // An empty script is refused before the reset or any other command goes out.
    if (document_.getFirstCommandBlock() == nullptr) {
        throw EQuillonError("(TProgramTransfer.transferProgram) The current script is empty.");
    }
    // transferActive_ stays true for the whole transfer; walkScript checks it before each step, so
    // clearing it while messages run aborts the walk.
    transferActive_ = true;
    stepsSent_ = 0;
    sendResetCommandIfAny();
    int counter = 0;
    std::exception_ptr failure;
    try {
        host_.displayStatus("Entering programming mode ...");
        // Pending messages run here, so an abort asked for now skips programming mode entirely,
        // although the exit command below is still sent.
        host_.processMessages();
        if (transferActive_) {
            transmitter_.sendCommandToRobotByName(target.programCommand, 0);
            host_.pause(kStepPauseMs);
            if (!target.clearCommand.empty()) {
                host_.displayStatus("Clearing the current program...");
                transmitter_.sendCommandToRobotByName(target.clearCommand, 0);
                host_.pause(kStepPauseMs);
            }
            // counter is updated in place, so steps sent before a failure still count when the
            // exit command is decided on.
            walkScript(target, counter);
        }
    } catch (...) {
        // The failure is held so that the exit command and the status reset happen first; it is
        // rethrown unchanged at the end.
        failure = std::current_exception();
    }
    // The robot leaves programming mode whatever happened, unless the program filled every step
    // (the robot then leaves it by itself).
    if (counter < target.maximumSteps) {
        host_.displayStatus("Sending the command to exit programming ...");
        transmitter_.sendCommandToRobotByName(target.exitCommand, 0);
    }
    transferActive_ = false;
    host_.displayStatus("");
    if (failure) {
        std::rethrow_exception(failure);
    }
}

void TProgramTransfer::walkScript(const TTransferTarget& target, int& counter) {
    // The total only feeds the status text, but counting throws on an unknown command before any
    // script step is sent.
    const int count = countActualStepsInScript(target.maximumSteps);
    std::set<std::string> visited;
    std::string id;
    {
        const TScriptDocumentLockGuard guard(lock_);
        id = document_.getFirstCommandBlockName();
    }
    // Ids are compared in lower case, so a chain that returns to an id written in other letter
    // case still ends the walk.
    while (!id.empty() && counter < target.maximumSteps && visited.insert(lowerCase(id)).second) {
        // This is checked before each step, after the previous pause has let messages run.
        if (!transferActive_) {
            host_.displayStatus("Aborting program transfer, please wait...");
            return;
        }
        host_.displayStatus("Sending program step #" + std::to_string(counter + 1) + " out of " +
                            std::to_string(count));
        host_.processMessages();
        // The window ran its messages: the block is looked up again, and nothing of it is kept across a
        // pause, in which the user may edit the script. The lock is held for the look-up only: the
        // workshop takes it to draw and edit while the transfer waits.
        const TCommandDetails* command = nullptr;
        int32_t waitTime = 0;
        {
            const TScriptDocumentLockGuard guard(lock_);
            const TCommandBlock& block = document_.findByIDOrDie(id, "TfrmTransfer.cmdLeftTouchSensorClick");
            command = commands_.findCommandByName(block.commandName);
            if (command == nullptr) {
                throw EQuillonError("(TfrmTransfer.transferProgram) Unable to find a command named:" +
                                    inputExcerpt(block.commandName) + ".");
            }
            waitTime = block.modifiedWaitTime;
            // The next id is read while the lock is held; the block reference is not used once the
            // guard ends.
            id = block.southLink;
        }
        // Wait blocks become stop commands only on robots with programmed waits; on other robots a
        // wait goes out like any other command unless its code is skipped.
        if (robot_.hasProgramWait && sameText(command->specialUsageLabel, LABEL_WAIT)) {
            // The stop count rounds up: a wait of two and a half kWaitStepMs gives 3 stops,
            // exactly two gives 2, and zero gives none.
            const int stops = waitTime / kWaitStepMs + (waitTime % kWaitStepMs != 0 ? 1 : 0);
            for (int i = 0; i < stops; ++i) {
                host_.showStep(counter + 1, count, LABEL_STOP);
                transmitter_.sendStopCommand();
                host_.pause(kWaitStepMs);
                ++counter;
                ++stepsSent_;
                // Each stop takes a program step, so a long wait can fill the program and end the
                // walk at the limit.
                if (counter >= target.maximumSteps) {
                    break;
                }
            }
        } else if (!isSkippedCode(command->commandName)) {
            host_.showStep(counter + 1, count, command->commandName);
            transmitter_.sendCommandToRobot(command, 0, 1);
            host_.pause(kStepPauseMs);
            ++counter;
            ++stepsSent_;
        }
    }
}

void TProgramTransfer::clearProgram(const TClearSequence& sequence) {
    // Clearing also resets the robot first, and unlike a transfer it never checks for an abort.
    sendResetCommandIfAny();
    host_.displayStatus("");
    for (const TClearSequence::Step& step : sequence.steps) {
        if (!step.status.empty()) {
            host_.displayStatus(step.status);
        }
        transmitter_.sendCommandToRobotByName(step.command, 0);
        host_.pause(sequence.pauseMs);
    }
    host_.displayStatus(sequence.finalStatus);
}

} // namespace quillon
