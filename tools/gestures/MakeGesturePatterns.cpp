// Builds a robot's gesture patterns file and gesture list from its traces: one pattern per trace,
// one gesture per folder.
#include "GestureCorpus.h"

#include "FileHelpers.h"

#include <filesystem>
#include <iostream>
#include <set>

using namespace quillon;

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: make-gesture-patterns TRACE_FOLDER ROBOT OUTPUT_FOLDER\n";
        return 2;
    }
    try {
        const std::filesystem::path output = argv[3];
        const std::string robot = argv[2];
        const TDynamicWiiNeuralNetPatternsArray patterns = gestures::patternsFromTraces(argv[1]);
        // The set removes duplicate labels and sorts them, so the list has one line per gesture
        // folder that held at least one trace.
        std::set<std::string> names;
        for (const TWiiNeuralNetPattern& pattern : patterns) {
            names.insert(pattern.label);
        }
        std::string list;
        for (const std::string& name : names) {
            list += name + "\n";
        }
        // Creates the output folder and any missing parents; an existing folder is fine.
        std::filesystem::create_directories(output);
        wiipatterns::saveDataFile_binary(patterns, (output / (robot + "-wiimotePatterns.dat")).string());
        StringToFile(list, (output / (robot + "-wiigestures.txt")).string());
    } catch (const std::exception& error) {
        std::cerr << "make-gesture-patterns: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
