#pragma once

#include "PNNet.h"
#include "WiiData.h"

#include <cstdint>
#include <exception>
#include <string>

namespace quillon {

class TWiiClassify;
class TWiiInput;

// Where a handler shows a help video: the browser of its own tab, or the separate video window.
enum class TWiiVideoPlace { calibrateBrowser, practiceBrowser, videoWindow };
// The tab whose result labels a gesture's outcome goes to.
enum class TWiiResultTab { practice, play };

// What a Wii input tells whoever shows it (the WiiMote window, the command-line tool, a test): its
// handlers' feedback and each event before a handler takes it. Every call may be ignored. Owner's
// thread only.
class TWiiInputObserver {
public:
    virtual ~TWiiInputObserver() = default;

    // Every button and gesture event (a WM_WIIMOTE_ message and its wParam) before the mode's
    // handler; true keeps it from the handler (the gesture recorder takes them while it records).
    virtual bool takeEvent(uint32_t /*message*/, uint32_t /*wParam*/) { return false; }
    // The remote came or went (it is initialised when it came), or the Nunchuk did.
    virtual void remoteAttachmentChanged() {}
    virtual void nunchukAttachmentChanged(bool /*attached*/) {}
    // A handler failed on an event; the next events are still handled. By default the error goes
    // where the worker threads' errors go.
    virtual void eventFailed(const std::exception& error);

    // Feedback on the remote and on screen.
    virtual void startGesturingLight() {}
    virtual void stopGesturingLED() {}
    virtual void pulseWiiMote(int /*ms*/) {}
    virtual void flutterWiiMote(int /*ms*/) {}
    virtual void syncToWiiMapStatus() {}
    virtual void addToPlayHistory(const std::string& /*text*/) {}
    virtual void setButtonsHeldLamp(bool /*on*/) {}
    // Drawn when the user asked to see the activations.
    virtual void showActivations(const TWiiClassify& /*classifier*/,
                                 const TPNNValueTypeArray& /*activations*/) {}
    // A gesture's outcome: its name, the command it stands for, whether it was the one practised
    // (practice only) and its score 0 to 100.
    virtual void showGestureResult(TWiiResultTab /*tab*/, const std::string& /*gesture*/,
                                   const std::string& /*command*/, bool /*correct*/, int /*score*/) {}
    virtual void playVideo(const std::string& /*name*/, TWiiVideoPlace /*place*/) {}
    // The tips of the tab on show scrolled to the top or the bottom.
    virtual void scrollTips(bool /*toTop*/) {}
    virtual void showMessage(const std::string& /*text*/) {}

    // Calibration's controls.
    virtual void setCalibrateButtonBox(uint32_t /*code*/, bool /*down*/) {}
    virtual void startAtRestTimer() {}
    virtual void setAtRestPassed() {}
    virtual void setAxisGood(int /*axis*/, bool /*good*/) {}
    virtual void setMovementPassed() {}
    virtual void adjustTabsByCurrentConfiguration() {}

    // The practice tab shows the handler's columns anew.
    virtual void updatePracticeView() {}
};

// Gives the Wii remote's buttons and gestures their meaning in one working mode of the Wii input;
// the base starts and stops the recording of a gesture.
class TWiiMoteEventHandler {
public:
    explicit TWiiMoteEventHandler(TWiiInput& input) : input_(input) {}
    virtual ~TWiiMoteEventHandler() = default;

    virtual void wiiStartRecording();
    virtual void wiiStopRecording();
    virtual void Initialize() {}
    virtual void buttonUp(uint32_t /*code*/) {}
    virtual void buttonDown(uint32_t /*code*/) {}
    virtual void gestureBegin() {}
    virtual void gestureEnd(bool /*bufferFull*/) {}

protected:
    // Feature extraction and classification of the recording: the gesture's name, its activations
    // in activations. A recording the detector did not end (the button let go first) is taken whole.
    std::string classifyRecording(TPNNValueTypeArray& activations);

    TWiiInputObserver& observer();

    TWiiInput& input_;
};

} // namespace quillon
