#pragma once

#include "WiiMoteEventHandler.h"

namespace quillon {

// Calibration: measures the remote at rest (button C, one second) and in motion (button Z, a gesture)
// and stores what the gesture detector needs in the configuration file.
class TWiiMoteEventHandler_calibrate : public TWiiMoteEventHandler {
public:
    static constexpr int kAtRestMs = 1000;

    using TWiiMoteEventHandler::TWiiMoteEventHandler;

    void buttonUp(uint32_t code) override;
    void buttonDown(uint32_t code) override;
    void gestureEnd(bool bufferFull) override;
    // The at-rest timer has fired.
    void atRestTestDone();

    bool atRestPassed() const { return atRestPassed_; }
    bool movementPassed() const { return movementPassed_; }

private:
    bool atRestPassed_ = false;
    bool movementPassed_ = false;
};

} // namespace quillon
