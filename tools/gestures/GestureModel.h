#pragma once

#include "WiiData.h"

#include <cstdint>
#include <string>
#include <vector>

namespace quillon::gestures {

// How far one performance may stray from the gesture's nominal form: 1 for the factory examples,
// larger for a test of how well the classifier copes with other hands.
struct TPerformerSpread {
    double speed = 0.15;        // log-normal spread of the tempo
    double size = 0.15;         // log-normal spread of distances and angles
    double tiltDegrees = 8.0;   // how the remote is held: pitch and roll at rest
    double headingDegrees = 10; // how far the motion's direction strays from the intended one
    double tremor = 0.15;       // m/s², the hand's small involuntary motion
    double sensorNoise = 0.6;   // counts, the accelerometer's own noise
    double zeroOffset = 2.0;    // counts, a remote's zero-g reading around 128
    double gain = 0.8;          // counts per g around 26

    TPerformerSpread scaled(double factor) const;
};

// The gestures the model knows, in the order of their folders.
const std::vector<std::string>& gestureNames();

// One performance of a named gesture by the remote alone, as the remote reports it: rest, the motion,
// rest; about 100 reports a second. The same name, seed and spread give the same samples.
std::vector<TWiiDataSample> performGesture(const std::string& gesture, uint64_t seed,
                                           const TPerformerSpread& spread = {});

// A seed for one robot's n-th example of a gesture: the factory traces and the held-out test draw
// theirs from separate ranges of n.
uint64_t gestureSeed(const std::string& robot, const std::string& gesture, int n);

} // namespace quillon::gestures
