// The files recording a gesture adds to (its numbered trace, its patterns, its name in the gesture list)
// while another recorder adds to them too: the WiiMote window of another instance, or
// `quillonctl gesture record`.

#include "FileHelpers.h"
#include "SideBySide.h"
#include "TempTree.h"
#include "WiiClassify.h"
#include "WiiMap.h"
#include "WiiTrace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace quillon;
using namespace quillon::testbed;

namespace {

// The label for example i of a process: example(1, 7) is p1-7, so the two processes' labels never
// collide.
std::string example(int process, int i) {
    return "p" + std::to_string(process) + "-" + std::to_string(i);
}

// One shared file kind: how many examples each process adds, how to add one, and how to read back
// every example the files hold.
struct Case {
    const char* name;
    int examples;
    // Adds example i of a process to the files under folder.
    void (*record)(const std::string& folder, int process, int i);
    // The examples the files hold.
    std::vector<std::string> (*kept)(const std::string& folder);
};

const Case kCases[] = {
    {"numbered traces", 30,
     [](const std::string& folder, int process, int i) {
         // A one-sample trace carries its label in the sample's coordinates, X for the process and
         // Y for the example.
         TWiiDataSamples samples;
         TWiiDataSample sample;
         sample.wiiMoteX = process;
         sample.wiiMoteY = i;
         samples.add(sample);
         // Both processes save into the same folder, so each save must end up in its own file
         // without overwriting the other's.
         saveNumberedWiiTrace(samples, folder + "gestures/circle");
     },
     [](const std::string& folder) {
         std::vector<std::string> kept;
         // Every csv in the folder is read back and its label rebuilt from its first sample.
         for (const std::string& name : FileListAsStrings(folder + "gestures/circle/*.csv")) {
             TWiiDataSamples samples;
             loadWiiTrace(folder + "gestures/circle/" + name, samples);
             kept.push_back(example(samples.getDataSample(0).wiiMoteX, samples.getDataSample(0).wiiMoteY));
         }
         return kept;
     }},
    {"patterns file", 12,
     [](const std::string& folder, int process, int i) {
         // A 6000-value pattern labelled with the example, appended to a patterns file both
         // processes share.
         wiipatterns::appendToDataFile({{TPNNValueTypeArray(6000, i), example(process, i)}},
                                       folder + "R-wiimotePatterns.dat");
     },
     [](const std::string& folder) {
         std::vector<std::string> kept;
         for (const TWiiNeuralNetPattern& pattern :
              wiipatterns::loadDataFile_binary(folder + "R-wiimotePatterns.dat")) {
             kept.push_back(pattern.label);
         }
         return kept;
     }},
    {"gesture list", 30,
     [](const std::string& folder, int process, int i) {
         // Each example adds one name to the shared gesture list.
         TWiiMap::addToGestureList(folder + "R-wiigestures.txt", example(process, i));
     },
     [](const std::string& folder) {
         // The list's lines are the examples it kept.
         return readTextLines(folder + "R-wiigestures.txt");
     }},
};

} // namespace

TEST(GestureRecordingFilesTest, TwoRecordersAtOnceKeepEachOthersExamples) {
    // Each file kind gets its own temporary tree.
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        TempTree tree;
        const std::string folder = tree.userPath("data/R/");
        ASSERT_TRUE(forceDirectories(folder + "gestures/circle"));
        // The recording loop runs under runSideBySide with 2, and the expected labels below are
        // built for processes 0 and 1.
        ASSERT_TRUE(runSideBySide(2, [&](int process) {
            for (int i = 0; i < c.examples; ++i) {
                c.record(folder, process, i);
            }
        }));
        std::vector<std::string> expected;
        for (int process = 0; process < 2; ++process) {
            for (int i = 0; i < c.examples; ++i) {
                expected.push_back(example(process, i));
            }
        }
        std::vector<std::string> kept = c.kept(folder);
        // Both lists are sorted because the processes interleave in no fixed order; a lost or
        // duplicated example then shows as a mismatch, for the numbered traces among 60 labels.
        std::sort(kept.begin(), kept.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(kept, expected);
    }
}
