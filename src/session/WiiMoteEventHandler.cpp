#include "WiiMoteEventHandler.h"

#include "QuillonError.h"
#include "WiiClassify.h"
#include "WiiMap.h"
#include "WiiMoteLink.h"
#include "WiiTrace.h"

namespace quillon {

namespace {

constexpr int kRecordingRumbleMs = 250;

} // namespace

void TWiiMoteEventHandler::wiiStartRecording() {
    TWiiMoteLink& link = host_.link();
    if (link.recording) {
        return;
    }
    link.samples.clear();
    host_.wiiMap().gestureRecognitionBegins();
    link.recording = true;
    host_.startGesturingLight();
    host_.pulseWiiMote(kRecordingRumbleMs);
}

void TWiiMoteEventHandler::wiiStopRecording() {
    host_.link().recording = false;
    host_.pulseWiiMote(kRecordingRumbleMs);
    host_.stopGesturingLED();
}

std::string TWiiMoteEventHandler::classifyRecording(TPNNValueTypeArray& activations) {
    TWiiClassify* classifier = host_.classifier();
    if (classifier == nullptr) {
        throw EQuillonError("(TWiiMoteEventHandler.classifyRecording) There is no gesture classifier.");
    }
    TWiiMoteLink& link = host_.link();
    TWiiDataConformed& conformed = host_.lastConformed();
    conformed = TWiiDataConformed{};
    if (host_.wiiMap().gestureState() == 4) {
        link.samples.getTransformedData(link.calibration, true, conformed, true);
    } else {
        const std::string problem = transformWholeRecording(link.samples, conformed);
        if (!problem.empty()) {
            throw EQuillonError("(TWiiMoteEventHandler.classifyRecording) " + problem);
        }
    }
    std::string gesture;
    classifier->classify(conformed, activations, gesture);
    host_.showActivations(*classifier, activations);
    return gesture;
}

} // namespace quillon
