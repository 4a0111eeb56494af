/*
 * Play mode: it tracks the held buttons as a chord, looks up the Wii map's element for the
 * released button or the held chord, and then sends the bound command to the session's live
 * commands, changes script or stops. Repeating commands (repeat count -1) start at the press and
 * one-shot ones go at the release. A Nunchuk button the map leaves unbound starts a gesture
 * recording, and gestureEnd maps its classified result to a command through the initiation button.
 * lastCommand_ keeps the name of the last command played.
 */
#include "WiiMoteEventHandler_play.h"

#include "QuillonSession.h"
#include "ScriptPlayControl.h"
#include "SharedConstants.h"
#include "Trace.h"
#include "WiiClassify.h"
#include "WiiInput.h"
#include "WiiMap.h"
#include "WiiMoteLink.h"

#include <algorithm>
#include <cmath>

namespace quillon {

namespace {

constexpr int kFlutterMs = 75;

bool isNunchakuButton(uint32_t code) {
    return code == wbNunchakuC || code == wbNunchakuZ;
}

bool isScriptCommand(const std::string& command) {
    return StartsWith(command, kScriptCommandPrefix, false);
}

} // namespace

const TCommandDetails& TWiiMoteEventHandler_play::commandOf(const std::string& name) const {
    TRobosapienCommands& database = input_.session().commandDatabase();
    // The stop label is looked up by special usage only when no command has that name, so a
    // robot's own command named like the label wins.
    if (name == LABEL_STOP && database.findCommandByName(name) == nullptr) {
        if (TCommandDetails* stop = database.getCommandBySpecialUsageLabel(LABEL_STOP)) {
            return *stop;
        }
    }
    return database.getCommandByName(name);
}

void TWiiMoteEventHandler_play::playCommand(const std::string& name) {
    const TCommandDetails& command = commandOf(name);
    // A repeat count of -1 plays continuously until something stops the transmission; any other
    // count plays once.
    if (command.repeatCount == -1) {
        input_.session().liveCommands().playContinuously(command.commandName);
    } else {
        input_.session().liveCommands().play(command.commandName);
    }
    lastCommand_ = name;
    observer().addToPlayHistory("Button command executed: " + name);
}

bool TWiiMoteEventHandler_play::startsGesture(uint32_t code) const {
    const TWiiMap& map = input_.wiiMap();
    return isNunchakuButton(code) && map.getGestureCount() > 0 &&
           map.findElementByEventNameAndMode(buttonCodeToName(code)) == nullptr;
}

void TWiiMoteEventHandler_play::buttonDown(uint32_t code) {
    // Held buttons are kept once each in press order, so a repeated press adds nothing to the
    // chord.
    if (std::find(buttonsHeld_.begin(), buttonsHeld_.end(), code) == buttonsHeld_.end()) {
        buttonsHeld_.push_back(code);
    }
    // Recording starts at the press, so a gesture made while the button is held is kept whole.
    if (startsGesture(code) && !input_.link().recording) {
        initiationCode_ = code;
        wiiStartRecording();
        pressStartedRecording_ = true;
        // A gesture ends in a command: the LEGO tower's wake-up pause passes while it is made.
        input_.session().transmitObject().wakeAhead();
    }
    const TWiiMapElement* element =
        input_.wiiMap().findElementByEventNameAndMode(buttonCodesToNames(buttonsHeld_));
    // Only repeating commands start at the press; scripts, the shift-mode binding and one-shot
    // commands wait for buttonUp.
    if (element != nullptr && !isScriptCommand(element->boundCommand) &&
        element->boundCommand != kShiftModeButtonCommand &&
        commandOf(element->boundCommand).repeatCount == -1) {
        playCommand(element->boundCommand);
    }
    observer().setButtonsHeldLamp(!buttonsHeld_.empty());
}

void TWiiMoteEventHandler_play::removeFromButtonsDown(uint32_t code) {
    debugMessage(
        "(removeFromButtonsDown) Removing button from buttons down array: " + buttonCodeToName(code) + ".");
    const auto at = std::find(buttonsHeld_.begin(), buttonsHeld_.end(), code);
    if (at == buttonsHeld_.end()) {
        return;
    }
    buttonsHeld_.erase(at);
    debugMessage(buttonsHeld_.empty()
                     ? "(removeFromButtonsDown) Array is now empty and is being set to \"nil\"."
                     : "(removeFromButtonsDown) Button found in a array end being removed");
}

void TWiiMoteEventHandler_play::buttonUp(uint32_t code) {
    // Removed first, so the chord looked up further down is made of the buttons still held.
    removeFromButtonsDown(code);
    TWiiMap& map = input_.wiiMap();
    const TWiiMapElement* element = map.findElementByEventNameAndMode(buttonCodeToName(code));
    if (element == nullptr) {
        if (isNunchakuButton(code) && map.getGestureCount() > 0) {
            TWiiMoteLink& link = input_.link();
            if (pressStartedRecording_ && code == initiationCode_) {
                pressStartedRecording_ = false;
                // Held through the gesture: letting go ends it, unless the remote came to rest
                // first. A tap leaves the detector to find the end.
                if (link.recording && map.gestureState() != 4 &&
                    link.samples.count() >= kMinimumHeldSamples) {
                    gestureEnd(false);
                }
            } else if (!link.recording) {
                initiationCode_ = code;
                wiiStartRecording();
            }
        }
    } else if (isScriptCommand(element->boundCommand)) {
        const std::string script =
            trim(element->boundCommand.substr(std::string(kScriptCommandPrefix).size()));
        TQuillonSession& session = input_.session();
        session.playControl().changeScript(session.layout().buildScriptFilespec(session.robotName(), script));
    } else if (element->boundCommand != kShiftModeButtonCommand &&
               commandOf(element->boundCommand).specialUsageLabel == LABEL_STOP) {
        // Held buttons are dropped, so the chord is empty until new presses come in.
        buttonsHeld_.clear();
        playCommand(element->boundCommand);
    } else {
        observer().syncToWiiMapStatus();
        // With buttons still held, the element becomes that of the remaining chord; when none is
        // held, the transmission is stopped and the released button's own element is kept.
        if (!buttonsHeld_.empty()) {
            element = map.findElementByEventNameAndMode(buttonCodesToNames(buttonsHeld_));
        } else {
            input_.session().liveCommands().play(STOP_TRANSMITTING);
        }
        // Only a one-shot command is played here, so a repeating command started at its press is
        // not started again.
        if (element != nullptr && element->boundCommand != kShiftModeButtonCommand &&
            !isScriptCommand(element->boundCommand) && commandOf(element->boundCommand).repeatCount != -1) {
            playCommand(element->boundCommand);
        }
    }
    observer().setButtonsHeldLamp(!buttonsHeld_.empty());
}

void TWiiMoteEventHandler_play::gestureEnd(bool bufferFull) {
    wiiStopRecording();
    if (bufferFull) {
        observer().showGestureResult(TWiiResultTab::play, "(No gesture detected)", "(TIME-OUT)", false, 0);
        return;
    }
    TPNNValueTypeArray activations;
    const std::string gesture = classifyRecording(activations);
    // The command depends on both the Nunchuk button that started the recording and the gesture
    // recognised.
    const std::string command = input_.wiiMap().gestureToRobotCommand(initiationCode_, gesture);
    const double activation = input_.classifier()->getOutputActivationForCategory(gesture);
    observer().showGestureResult(TWiiResultTab::play, gesture, command, false,
                                 static_cast<int>(std::lround(activation * 100.0)));
    if (command != kNoGestureCommand) {
        observer().addToPlayHistory("Gesture command executed: " + command);
        playCommand(command);
    } else {
        observer().flutterWiiMote(kFlutterMs);
    }
}

} // namespace quillon
