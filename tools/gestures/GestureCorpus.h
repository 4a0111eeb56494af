#pragma once

#include "GestureModel.h"
#include "WiiClassify.h"

#include <iosfwd>
#include <string>
#include <vector>

namespace quillon::gestures {

// Ranges of example numbers: the factory traces, the half used while shaping the model, and the
// half the accuracy figure comes from. They never overlap.
inline constexpr int kFactoryFirst = 1;
inline constexpr int kTuningFirst = 1001;
inline constexpr int kTestFirst = 2001;
// Other hands than the factory examples': every spread half as wide again.
inline constexpr double kHeldOutSpread = 1.5;

// The robots whose factory gestures are kept in the repository.
const std::vector<std::string>& shippedRobots();

// One pattern per trace of folder/<gesture>/*.csv, labelled with the gesture's folder name, in
// folder and file name order; raises naming a trace that yields no valid features.
TDynamicWiiNeuralNetPatternsArray patternsFromTraces(const std::string& folder);

struct TAccuracy {
    int correct = 0;
    int total = 0;
    int invalid = 0; // performances the feature extraction rejected, counted as wrong
    double fraction() const { return total > 0 ? static_cast<double>(correct) / total : 0.0; }
};

// Performs count examples of every gesture from example number first on, with the spread scaled by
// kHeldOutSpread, and classifies them; misses are listed on log when it is given.
TAccuracy heldOutAccuracy(TWiiClassify& classifier, const std::string& robot, int first, int count,
                          std::ostream* log);

} // namespace quillon::gestures
