#pragma once

#include <cstdint>
#include <vector>

namespace quillon::phonalyx {

// Levels of consecutive 10 ms frames of 8 kHz audio, in the endpointer's dB.
std::vector<double> frameLevels(const int16_t* samples, int count);
// The level below which the given share (0 to 1) of the levels lie.
double percentile(std::vector<double> levels, double share);

struct TThresholds {
    int userVoice = 0;
    int backgroundNoise = 0;
    int silence = 0;
};

// Thresholds from a recording of the user reading aloud and one of the room with the robot moving:
// the voice's loud frames, the noise's loud frames, and a little above the quietest frames of either.
// Their difference is what the program judges the room by (9 dB or more is good).
TThresholds analyseVolumes(const int16_t* voice, int voiceCount, const int16_t* noise, int noiseCount);

// Listens to the room for a while and gives the level of its background.
class TMicrophoneCalibration {
public:
    static constexpr int kFramesNeeded = 200;

    // True once enough audio has been heard; then level() holds the background and the next add
    // starts a new calibration.
    bool add(const int16_t* samples, int count);
    double level() const { return level_; }

private:
    std::vector<int16_t> carry_;
    std::vector<double> levels_;
    double level_ = 0;
};

} // namespace quillon::phonalyx
