#include "GestureCorpus.h"

#include "QuillonError.h"
#include "WiiTrace.h"

#include <algorithm>
#include <filesystem>
#include <ostream>

namespace quillon::gestures {

namespace {

// With folders true only subdirectories are kept, otherwise only entries whose extension is
// exactly ".csv". Sorting fixes the order, which directory_iteration does not, so the same traces
// always yield the same pattern order.
std::vector<std::filesystem::path> sortedEntries(const std::filesystem::path& folder, bool folders) {
    std::vector<std::filesystem::path> entries;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (folders ? entry.is_directory() : entry.path().extension() == ".csv") {
            entries.push_back(entry.path());
        }
    }
    std::sort(entries.begin(), entries.end());
    return entries;
}

} // namespace

const std::vector<std::string>& shippedRobots() {
    static const std::vector<std::string> robots{"ROBOSAPIEN_V1", "ROBOSAPIEN_V2", "ROBORAPTOR_V1",
                                                 "ROBOREPTILE_V1"};
    return robots;
}

TDynamicWiiNeuralNetPatternsArray patternsFromTraces(const std::string& folder) {
    TDynamicWiiNeuralNetPatternsArray patterns;
    for (const auto& gestureFolder : sortedEntries(folder, true)) {
        for (const auto& trace : sortedEntries(gestureFolder, false)) {
            TWiiDataSamples samples;
            loadWiiTrace(trace.string(), samples);
            TWiiDataConformed conformed;
            transformWholeRecording(samples, conformed);
            // One unusable trace aborts the whole build instead of being dropped silently.
            if (!conformed.valid) {
                throw EQuillonError("(patternsFromTraces) " + trace.string() +
                                    " yields no valid gesture features.");
            }
            patterns.push_back({getAllConformedData(conformed), gestureFolder.filename().string()});
        }
    }
    return patterns;
}

TAccuracy heldOutAccuracy(TWiiClassify& classifier, const std::string& robot, int first, int count,
                          std::ostream* log) {
    // Every spread is widened by kHeldOutSpread, e.g. the default speed spread of 0.15 becomes
    // 0.225.
    const TPerformerSpread spread = TPerformerSpread{}.scaled(kHeldOutSpread);
    TAccuracy accuracy;
    for (const std::string& gesture : gestureNames()) {
        for (int n = first; n < first + count; ++n) {
            const std::vector<TWiiDataSample> performance =
                performGesture(gesture, gestureSeed(robot, gesture, n), spread);
            TWiiDataSamples samples;
            for (const TWiiDataSample& sample : performance) {
                samples.add(sample);
            }
            TWiiDataConformed conformed;
            transformWholeRecording(samples, conformed);
            // Counted before the validity check, so performances without valid features lower
            // fraction() like wrong answers.
            ++accuracy.total;
            if (!conformed.valid) {
                ++accuracy.invalid;
                if (log != nullptr) {
                    *log << robot << " " << gesture << " #" << n << ": no valid features\n";
                }
                continue;
            }
            TPNNValueTypeArray activations;
            std::string name;
            // Only the chosen name is compared; the activations are filled but not used.
            classifier.classify(conformed, activations, name);
            if (name == gesture) {
                ++accuracy.correct;
            } else if (log != nullptr) {
                *log << robot << " " << gesture << " #" << n << ": taken for " << name << "\n";
            }
        }
    }
    return accuracy;
}

} // namespace quillon::gestures
