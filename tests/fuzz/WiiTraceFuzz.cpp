// A gesture trace file (quillonctl's recordings and the factory traces): read, saved and read back,
// its features extracted as from a whole recording, and classified by the Robosapien V1's gesture
// patterns made from the factory traces.

#include "FileHelpers.h"
#include "FuzzInput.h"
#include "GestureCorpus.h"
#include "QuillonError.h"
#include "WiiClassify.h"
#include "WiiTrace.h"

#include <memory>

using namespace quillon;

namespace {

// Built once: the patterns file as the build makes it, in the fuzz tree.
TWiiClassify& factoryClassifier() {
    static const std::unique_ptr<TWiiClassify> classifier = [] {
        const auto& tree = fuzz::fuzzTree();
        const std::string fileName = tree.path("codes/ROBOSAPIEN_V1-wiimotePatterns.dat");
        forceDirectories(tree.path("codes"));
        wiipatterns::saveDataFile_binary(
            gestures::patternsFromTraces(std::string(QUILLON_SOURCE_DIR) + "/tools/gestures/ROBOSAPIEN_V1"),
            fileName);
        return std::make_unique<TWiiClassify>(fileName);
    }();
    return *classifier;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TWiiClassify& classifier = factoryClassifier();
    const auto& tree = fuzz::fuzzTree();
    const std::string fileName = tree.userPath("t.csv");
    tree.write(fileName, std::string(reinterpret_cast<const char*>(data), size));
    TWiiDataSamples samples;
    try {
        loadWiiTrace(fileName, samples);
    } catch (const EQuillonError& error) {
        fuzz::expectNamesFile(error, fileName);
        return 0;
    }
    // A trace the program saves reads back as it was saved (times then count from the first sample).
    try {
        saveWiiTrace(samples, tree.userPath("saved.csv"));
    } catch (const ERangeError&) {
        // Samples further apart than a 32-bit count of milliseconds: refused, not written wrong.
        return 0;
    }
    try {
        TWiiDataSamples saved;
        loadWiiTrace(tree.userPath("saved.csv"), saved);
        if (saved.count() != samples.count()) {
            fuzz::fault("a saved trace reads back with another number of samples");
        }
        saveWiiTrace(saved, tree.userPath("again.csv"));
        if (loadStringFromFile(tree.userPath("again.csv")) !=
            loadStringFromFile(tree.userPath("saved.csv"))) {
            fuzz::fault("a saved trace reads back differently");
        }
    } catch (const EQuillonError& error) {
        fuzz::fault(std::string("a saved trace does not read back: ") + error.what());
    }
    // As quillonctl classify does: the features of the whole trace, and a gesture when they are valid.
    TWiiDataConformed conformed;
    if (transformWholeRecording(samples, conformed).empty()) {
        TPNNValueTypeArray activations;
        std::string gestureName;
        classifier.classify(conformed, activations, gestureName);
        classifier.getOutputActivationForCategory(gestureName);
    }
    return 0;
}
