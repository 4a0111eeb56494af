#pragma once

#include "WiiMoteEventHandler.h"

#include <string>
#include <vector>

namespace quillon {

// Play mode: the remote drives the robot. One-shot commands go out when their button is let go,
// repeating ones run while it is held, letting go of the last button stops the transmission; the
// built-in B stops the robot and A changes layer. A Nunchuk button with no binding of its own records
// a gesture: held through the gesture, letting go ends it; tapped, the gesture ends when the remote
// comes to rest.
class TWiiMoteEventHandler_play : public TWiiMoteEventHandler {
public:
    // A shorter hold than this counts as a tap.
    static constexpr int kMinimumHeldSamples = 30;

    using TWiiMoteEventHandler::TWiiMoteEventHandler;

    void buttonUp(uint32_t code) override;
    void buttonDown(uint32_t code) override;
    void gestureEnd(bool bufferFull) override;

    void playCommand(const std::string& name);
    const std::vector<uint32_t>& buttonsHeld() const { return buttonsHeld_; }
    const std::string& lastCommand() const { return lastCommand_; }

private:
    bool startsGesture(uint32_t code) const;
    void removeFromButtonsDown(uint32_t code);
    // The command of an element: the built-in stop binding names the robot's stop command by label.
    const class TCommandDetails& commandOf(const std::string& name) const;

    std::vector<uint32_t> buttonsHeld_;
    std::string lastCommand_;
    uint32_t initiationCode_ = 0;
    // The recording going on was started by pressing the initiation button, which is still held.
    bool pressStartedRecording_ = false;
};

} // namespace quillon
