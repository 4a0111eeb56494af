// Writes the factory gesture traces of every shipped robot (kept in the repository), or measures how
// well the classifier built from them recognises other performances (the tuning half).
#include "GestureCorpus.h"
#include "WiiTrace.h"

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>

using namespace quillon;
using namespace quillon::gestures;

namespace {

// Traces per gesture and robot written when no COUNT is given.
constexpr int kDefaultCount = 6;
// Performances per gesture in evaluate, i.e. seeds n = 1001 to 1020.
constexpr int kTuningCount = 20;

int usage() {
    std::cerr
        << "usage: make-gesture-traces write FOLDER [COUNT]   examples of every gesture for every robot\n"
           "       make-gesture-traces evaluate FOLDER        accuracy on the tuning performances\n";
    return 2;
}

// Writes folder/<robot>/<gesture>/01.csv, 02.csv and so on. The search stops at kTuningFirst so
// factory traces never share seeds with the tuning performances; when too many seeds give invalid
// features, fewer than count files are written.
int write(const std::filesystem::path& folder, int count) {
    for (const std::string& robot : shippedRobots()) {
        for (const std::string& gesture : gestureNames()) {
            const std::filesystem::path gestureFolder = folder / robot / gesture;
            std::filesystem::create_directories(gestureFolder);
            // A performance whose features the program would reject is no example: take the next.
            int written = 0;
            for (int n = kFactoryFirst; written < count && n < kTuningFirst; ++n) {
                TWiiDataSamples samples;
                for (const TWiiDataSample& sample : performGesture(gesture, gestureSeed(robot, gesture, n))) {
                    samples.add(sample);
                }
                TWiiDataConformed conformed;
                transformWholeRecording(samples, conformed);
                if (!conformed.valid) {
                    std::cerr << robot << " " << gesture << " #" << n << " skipped: no valid features\n";
                    continue;
                }
                char name[16];
                // written is only advanced for kept traces, so the numbering has no gaps: if n = 2
                // is skipped, n = 3 becomes 02.csv.
                std::snprintf(name, sizeof name, "%02d.csv", ++written);
                saveWiiTrace(samples, (gestureFolder / name).string());
            }
        }
    }
    return 0;
}

// Rebuilds each robot's patterns from its traces and tests them against the tuning performances,
// printing each miss and a per-robot and overall score.
int evaluate(const std::filesystem::path& folder) {
    TAccuracy all;
    for (const std::string& robot : shippedRobots()) {
        const std::string patternsFile =
            (std::filesystem::temp_directory_path() / "gesture-tuning.dat").string();
        // TWiiClassify is built from a file path, so the patterns go through a temporary file that
        // is removed right after construction.
        wiipatterns::saveDataFile_binary(patternsFromTraces((folder / robot).string()), patternsFile);
        TWiiClassify classifier(patternsFile);
        std::filesystem::remove(patternsFile);
        const TAccuracy accuracy = heldOutAccuracy(classifier, robot, kTuningFirst, kTuningCount, &std::cout);
        std::cout << robot << ": " << accuracy.correct << " of " << accuracy.total << " (" << accuracy.invalid
                  << " without valid features)\n";
        all.correct += accuracy.correct;
        all.total += accuracy.total;
        all.invalid += accuracy.invalid;
    }
    // The overall figure pools all counts, so each robot weighs by its number of performances.
    std::cout << "All robots: " << all.correct << " of " << all.total << " = " << 100 * all.fraction()
              << " %\n";
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        return usage();
    }
    const std::string mode = argv[1];
    try {
        if (mode == "write") {
            // std::stoi throws on a non-numeric COUNT, which is reported below with exit code 1.
            return write(argv[2], argc > 3 ? std::stoi(argv[3]) : kDefaultCount);
        }
        if (mode == "evaluate") {
            return evaluate(argv[2]);
        }
    } catch (const std::exception& error) {
        std::cerr << "make-gesture-traces: " << error.what() << "\n";
        return 1;
    }
    // An unknown mode falls through to the usage text and exit code 2.
    return usage();
}
