/*
 * Turns command records into device transmissions. Lookups by name or special usage label lead to
 * sendCommandToRobot, which applies the record's defaults and passes name, count and wait time to
 * the device. The other methods forward straight to the device when there is one.
 */
#include "TransmitObject.h"

#include "InfraredDevice.h"
#include "RobosapienCommands.h"
#include "SharedConstants.h"

namespace quillon {

TTransmitObject::TTransmitObject(TInfraredDevice* device, const TRobosapienCommands& commands)
    : device_(device), commands_(commands) {}

void TTransmitObject::sendCommandToRobot(const TCommandDetails* command, int waitTimeMs, int repeatOverride) {
    if (command == nullptr) {
        throw EQuillonError("(TTransmitObject.sendCommandToRobot) Invalid command details record.");
    }
    // Only zero takes the command's default; for a counted command the wait time is not passed on
    // at all.
    if (waitTimeMs == 0) {
        waitTimeMs = command->defaultWaitTime;
    }
    // A repeat count of -1 means transmit until stopped: the device gets -1 as count and the wait
    // time as duration, so the wait must be positive.
    if (command->repeatCount == -1) {
        if (waitTimeMs <= 0) {
            throw EQuillonError(
                "(TTransmitObject.sendCommandToRobot) Invalid wait time given for a \"transmit "
                "indefinetly\" command.");
        }
        if (device_ != nullptr) {
            device_->transmit(command->commandName, -1, waitTimeMs);
        }
        return;
    }
    // A counted command goes out with duration 0; e.g. repeatCount 3 with repeatOverride 5 sends
    // 5, and with override 0 sends 3.
    const int count = repeatOverride != 0 ? repeatOverride : command->repeatCount;
    if (device_ != nullptr) {
        device_->transmit(command->commandName, count, 0);
    }
}

void TTransmitObject::sendCommandToRobotByName(const std::string& name, int /*repeatOverride*/) {
    const TCommandDetails* command = commands_.findCommandByName(name);
    if (command == nullptr) {
        throw EQuillonError(
            "(TTransmitObject.sendCommandToRobotByName) There is no command with the name: " + name + ".");
    }
    sendCommandToRobot(command, 0, 0);
}

void TTransmitObject::sendCommandToRobotBySpecialUsageLabel(const std::string& label,
                                                            int /*repeatOverride*/) {
    const TCommandDetails* command = commands_.getCommandBySpecialUsageLabel(label);
    if (command == nullptr) {
        throw EQuillonError("(TTransmitObject.sendCommandToRobotBySpecialUsageLabel) There is no command "
                            "with the special usage label: " +
                            label + ".");
    }
    sendCommandToRobot(command, 0, 0);
}

void TTransmitObject::sendStopCommand() {
    // The stop command is whichever command carries the stop label; with none assigned, stopping
    // raises rather than sending nothing.
    const TCommandDetails* command = commands_.getCommandBySpecialUsageLabel(LABEL_STOP);
    if (command == nullptr) {
        throw EQuillonError(
            "(TfrmVoiceControl.sendStopCommand) The STOP ROBOT command has not been assigned.");
    }
    sendCommandToRobot(command, 0, 0);
}

void TTransmitObject::sendClearCommand() {
    if (device_ != nullptr) {
        device_->Clear();
    }
}

void TTransmitObject::wakeAhead() {
    if (device_ != nullptr) {
        device_->wakeAhead();
    }
}

void TTransmitObject::sendInteger(int32_t value, int repeatCount, int durationMs) {
    if (device_ != nullptr) {
        device_->sendInteger(value, repeatCount, durationMs);
    }
}

bool TTransmitObject::canSendInteger() const {
    return device_ != nullptr && device_->canSendInteger();
}

} // namespace quillon
