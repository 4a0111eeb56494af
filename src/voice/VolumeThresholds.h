#pragma once

#include "AudioArrays.h"

#include <cstdint>

namespace quillon {

class TIniFile;

// The three volume levels the speech engine needs from the user's room, as measured by the
// calibration, with their verdict and their place in the configuration file.
struct TVolumeThresholds {
    enum TVerdict { vSuccess, vWarning, vFailure };
    // The shortest recording the analysis takes: a quarter of a second at 8000 samples per second.
    static constexpr size_t kShortestRecording = 8000 / 4;

    int32_t userVoice = 0;
    int32_t backgroundNoise = 0;
    int32_t silence = 0;
    // The thresholds were calibrated and saved.
    bool saved = false;

    // The voice must stand out from the robot and the room: 9 or more apart is a success, 4 to 8 a
    // warning, less a failure.
    static TVerdict verdict(int32_t userVoice, int32_t backgroundNoise);
    // Raises the analysis's messages for a recording that is missing or too short.
    static void checkRecordings(const TDynamicSmallIntArray& voice, const TDynamicSmallIntArray& noise);

    // The level of the loudest 10 ms frame of 16-bit samples (at 8000 per second), in the unit of the
    // thresholds: decibels of the mean square sample value.
    static double loudestFrameLevel(const int16_t* samples, size_t count);

    // For a soft voice: the voice threshold halved, rounded to the nearest, halves to even.
    void soften();

    void load(const TIniFile& ini);
    // The silence key ends up holding the saved flag: after a restart the silence level reads 1.
    void save(TIniFile& ini) const;
};

} // namespace quillon
