// Gesture end to infrared on the whole Wii remote road: an emulated remote with its Nunchuk read
// through hidapi by the program's link, the Wii map's event detection, the play handler, feature
// extraction and the gesture classifier, the playback engine, the LEGO tower's sender, and an
// emulated tower that decodes what would reach the robot. Each gesture is a performance the patterns
// never saw, made while Z is held; letting go of Z ends it. For each: the time from letting go of Z
// (the remote told of it) to the gesture classified, to the first byte on the air after it
// and to the first pulse of the frame that follows, and whether the gesture's own command arrived.
// Run: build/with-emulated-devices build/bin/wii_gesture_latency_bench [--gestures N]

#include "GestureCorpus.h"
#include "GestureModel.h"
#include "LatencyReport.h"
#include "WiiPlayRig.h"

#include <cstdio>
#include <cstring>
#include <map>

using namespace quillon;
using namespace quillon::testbed;
using namespace quillon::bench;
using namespace std::chrono_literals;

namespace {

// Each gesture bound to a command that answers at once (interruptible), so that no stop goes out
// before it, with its LEGO tower code.
const std::map<std::string, std::pair<std::string, uint32_t>> kBindings = {
    {"circle", {"Walk_Forward", 134}},      {"lift", {"Walk_Backward", 135}},
    {"punch-forward", {"Turn_Right", 128}}, {"shake", {"Turn_Left", 136}},
    {"swipe-left", {"Walk_Forward", 134}},  {"swipe-right", {"Walk_Backward", 135}},
    {"tilt-right", {"Turn_Right", 128}},
};

std::string benchMap() {
    std::string text;
    for (const auto& [gesture, binding] : kBindings) {
        text += binding.first + ", wiiGesture, -1, (wiiGesture: " + gesture + " | nunchakuZ | Bench)\r\n";
    }
    return text;
}

} // namespace

int main(int argc, char** argv) {
    int count = 56;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--gestures") == 0) {
            count = std::atoi(argv[i + 1]);
        }
    }
    WiiPlayRig rig(false, "ROBOSAPIEN_V1", benchMap());
    if (!rig.attach()) {
        std::fprintf(stderr, "the emulated remote did not attach\n");
        return 1;
    }
    std::vector<double> toFirstPulse;
    std::vector<double> toClassified;
    std::vector<double> classifiedToPulse;
    std::vector<double> toFirstByte;
    int right = 0;
    int arrived = 0;
    const std::vector<std::string>& names = gestures::gestureNames();
    for (int n = 0; n < count; ++n) {
        const std::string& gesture = names[static_cast<size_t>(n) % names.size()];
        const auto performance = gestures::performGesture(
            gesture, gestures::gestureSeed("ROBOSAPIEN_V1", gesture, gestures::kTestFirst + n));
        const size_t framesBefore = rig.tower.frames().size();
        const size_t gesturesBefore = rig.gestures.size();
        rig.setNunchukButtons(0x02);
        std::atomic<bool> finished{false};
        std::thread player = rig.replay(performance, 300, 100, finished);
        rig.pump([&] { return finished.load(); }, 20s);
        player.join();
        rig.remote.setNunchuk(0x80, 0x80, 0x80, 0x80, 0xb3, 0x03);
        const auto released = WiiPlayRig::Clock::now();
        const bool sent = rig.pump([&] { return rig.tower.frames().size() > framesBefore; }, 3s);
        if (rig.gestures.size() > gesturesBefore) {
            toClassified.push_back(ms(rig.gestureEndHandled - released));
            right += rig.gestures.back() == gesture ? 1 : 0;
        }
        if (sent) {
            const ReceivedFrame frame = rig.tower.frames()[framesBefore];
            toFirstPulse.push_back(ms(frame.time - released));
            // The first byte on the air after letting go: the tower's wake-up 100 ms before the frame,
            // unless the tower was woken when the gesture began.
            for (const IrBurst& burst : rig.tower.bursts()) {
                if (burst.start > released) {
                    toFirstByte.push_back(ms(burst.start - released));
                    break;
                }
            }
            if (rig.gestures.size() > gesturesBefore) {
                classifiedToPulse.push_back(ms(frame.time - rig.gestureEndHandled));
            }
            arrived += frame.code == kBindings.at(gesture).second ? 1 : 0;
        }
        // The robot finishes, and the remote rests, before the next gesture.
        rig.pump([] { return false; }, 400ms);
    }
    std::printf("gestures %d, classified right %d, own command first on the tower %d, rejected %zu\n", count,
                right, arrived, rig.errors.size());
    for (const std::string& error : rig.errors) {
        std::printf("  %s\n", error.c_str());
    }
    report("Z let go -> gesture classified", toClassified);
    report("Z let go -> first infrared byte", toFirstByte);
    report("gesture classified -> frame's first pulse", classifiedToPulse);
    report("Z let go -> frame's first pulse", toFirstPulse);
    return 0;
}
