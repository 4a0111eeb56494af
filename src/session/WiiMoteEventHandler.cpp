/*
 * Shared parts of the Wii mode handlers: starting and stopping a gesture recording on the link,
 * with feedback through the Wii input's current observer, and turning the link's samples into a
 * classified gesture name. A handler starts a recording, the samples fill, and its gestureEnd
 * calls wiiStopRecording and then classifyRecording.
 */
#include "WiiMoteEventHandler.h"

#include "QuillonError.h"
#include "WiiClassify.h"
#include "WiiInput.h"
#include "WiiMap.h"
#include "WiiMoteLink.h"
#include "WiiTrace.h"
#include "WorkerExceptions.h"

namespace quillon {

namespace {

constexpr int kRecordingRumbleMs = 250;

} // namespace

void TWiiInputObserver::eventFailed(const std::exception& error) {
    reportWorkerException(error.what());
}

TWiiInputObserver& TWiiMoteEventHandler::observer() {
    return input_.observer();
}

void TWiiMoteEventHandler::wiiStartRecording() {
    TWiiMoteLink& link = input_.link();
    // A second start while recording is ignored, so the samples of the gesture in progress are not
    // cleared.
    if (link.recording) {
        return;
    }
    link.samples.clear();
    input_.wiiMap().gestureRecognitionBegins();
    link.recording = true;
    observer().startGesturingLight();
    observer().pulseWiiMote(kRecordingRumbleMs);
}

void TWiiMoteEventHandler::wiiStopRecording() {
    input_.link().recording = false;
    observer().pulseWiiMote(kRecordingRumbleMs);
    observer().stopGesturingLED();
}

std::string TWiiMoteEventHandler::classifyRecording(TPNNValueTypeArray& activations) {
    TWiiClassify* classifier = input_.classifier();
    if (classifier == nullptr) {
        throw EQuillonError("(TWiiMoteEventHandler.classifyRecording) There is no gesture classifier.");
    }
    TWiiMoteLink& link = input_.link();
    TWiiDataConformed& conformed = input_.lastConformed();
    // Reset first so nothing from the previous gesture's transform is left for the classifier or
    // the debug dumps.
    conformed = TWiiDataConformed{};
    // In gesture state 4 only the detected part of the samples is transformed; in any other state
    // the whole recording is, and a nonempty problem text aborts with an exception.
    if (input_.wiiMap().gestureState() == 4) {
        link.samples.getTransformedData(link.calibration, true, conformed, true);
    } else {
        const std::string problem = transformWholeRecording(link.samples, conformed);
        if (!problem.empty()) {
            throw EQuillonError("(TWiiMoteEventHandler.classifyRecording) " + problem);
        }
    }
    std::string gesture;
    classifier->classify(conformed, activations, gesture);
    observer().showActivations(*classifier, activations);
    return gesture;
}

} // namespace quillon
