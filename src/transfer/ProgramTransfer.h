#pragma once

#include "RobotList.h"

#include <string>
#include <vector>

namespace quillon {

class TCodeTable;
class TRobosapienCommands;
class TScriptDocument;
class TScriptDocumentLock;
class TTransmitObject;

// What a transfer into one of a robot's program slots sends: the command that opens the slot, the
// one that leaves programming mode when the program did not fill every step, an optional command
// that empties the slot first, and how many steps the slot holds.
struct TTransferTarget {
    std::string programCommand;
    std::string exitCommand;
    int maximumSteps = 0;
    std::string clearCommand;
};

// Emptying a slot: each command by name, each after its status line (none when empty), each
// followed by the pause; then the closing status line, if any.
struct TClearSequence {
    struct Step {
        std::string status;
        std::string command;
    };
    std::vector<Step> steps;
    int pauseMs = 0;
    std::string finalStatus;
};

// One button of a robot's program memory and the Clear button beside it.
struct TProgramSlot {
    std::string robotName;
    std::string buttonName;
    std::string caption;
    TTransferTarget target;
    std::string clearButtonName;
    // The slot's name in the Clear question; empty for robots with one slot.
    std::string clearLocation;
    TClearSequence clearSequence;
    // Shown but never pressed: the robot's own button has to be used.
    bool hidden = false;
};

// What the window does for a transfer: show progress and wait, letting its messages run meanwhile
// (the Stop button must still be heard). Main thread only.
class TTransferHost {
public:
    virtual ~TTransferHost() = default;
    virtual void displayStatus(const std::string& text) = 0;
    // Step `step` (from 1) of about `count`, the command named, is about to go out.
    virtual void showStep(int step, int count, const std::string& commandName) = 0;
    virtual void pause(int milliseconds) = 0;
    virtual void processMessages() = 0;
};

// Stores the workshop's script in a robot's own program memory: programming mode, one command per
// step with pauses long enough for the robot to take each one, and out again; and empties a slot.
// Runs on the main thread, walking the script under the document lock so that the playback engine
// does not read it meanwhile; the window stays responsive through its host.
class TProgramTransfer {
public:
    static constexpr int kStepPauseMs = 5000;
    // A robot with a program wait step pauses 3 seconds for each.
    static constexpr int kWaitStepMs = 3000;

    TProgramTransfer(TTransmitObject& transmitter, const TRobosapienCommands& commands,
                     const TCodeTable& codes, TRobot robot, TScriptDocument& document,
                     TScriptDocumentLock& lock, TTransferHost& host);

    // The slots of every robot with a program memory, in the order of their tabs.
    static const std::vector<TProgramSlot>& programSlots();
    // The names among `names` that the robot lacks or whose infrared code nobody knows yet: sending
    // them would send nothing.
    static std::vector<std::string> commandsWithoutCode(const std::vector<std::string>& names,
                                                        const TRobosapienCommands& commands,
                                                        const TCodeTable& codes);
    // Every command a slot's transfer or Clear sends.
    static std::vector<std::string> commandsOfSlot(const TProgramSlot& slot);

    // Raises when the script has no first block; the caller says so before calling.
    void transferProgram(const TTransferTarget& target);
    void clearProgram(const TClearSequence& sequence);
    void sendResetCommandIfAny();
    // The blocks of the playing chain, at most maximumSteps.
    int countActualStepsInScript(int maximumSteps) const;

    // The Stop button: the walk ends before its next step, then leaves programming mode as usual.
    void abort() { transferActive_ = false; }
    bool transferActive() const { return transferActive_; }
    // Steps sent by the last transfer.
    int stepsSent() const { return stepsSent_; }

private:
    void walkScript(const TTransferTarget& target, int& counter);
    bool isSkippedCode(const std::string& commandName) const;

    TTransmitObject& transmitter_;
    const TRobosapienCommands& commands_;
    const TCodeTable& codes_;
    TRobot robot_;
    TScriptDocument& document_;
    TScriptDocumentLock& lock_;
    TTransferHost& host_;
    bool transferActive_ = false;
    int stepsSent_ = 0;
};

} // namespace quillon
