#pragma once

#include "PNNet.h"
#include "WiiData.h"

#include <cstdint>
#include <string>

namespace quillon {

class TQuillonSession;
class TWiiClassify;
class TWiiMap;
class TWiiMoteLink;

// Where a handler shows a help video: the browser of its own tab, or the separate video window.
enum class TWiiVideoPlace { calibrateBrowser, practiceBrowser, videoWindow };
// The tab whose result labels a gesture's outcome goes to.
enum class TWiiResultTab { practice, play };

// What the Wii remote's mode handlers need of the window that shows them (the WiiMote window, or a
// headless stand-in in tests and benchmarks). Main thread only.
class TWiiMoteEventHandlerHost {
public:
    virtual ~TWiiMoteEventHandlerHost() = default;

    virtual TQuillonSession& session() = 0;
    virtual TWiiMoteLink& link() = 0;
    virtual TWiiMap& wiiMap() = 0;
    // Null while the map has no gestures.
    virtual TWiiClassify* classifier() = 0;
    // The last transformed gesture, kept for the debug dumps.
    virtual TWiiDataConformed& lastConformed() = 0;

    // Feedback on the remote and on screen; the stand-ins may ignore them.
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

// Gives the Wii remote's buttons and gestures their meaning in one working mode of the WiiMote
// window; the base starts and stops the recording of a gesture.
class TWiiMoteEventHandler {
public:
    explicit TWiiMoteEventHandler(TWiiMoteEventHandlerHost& host) : host_(host) {}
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

    TWiiMoteEventHandlerHost& host_;
};

} // namespace quillon
