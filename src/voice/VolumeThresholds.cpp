/*
 * Judges calibrated volume levels, measures how loud a buffer is, and keeps the three levels in
 * one section of the configuration file. verdict and loudestFrameLevel are pure functions; load
 * and save map the fields to keys.
 */
#include "VolumeThresholds.h"

#include "IniFile.h"
#include "QuillonError.h"

#include <algorithm>
#include <cmath>

namespace quillon {

namespace {

constexpr const char* kSection = "VOLUME_THRESHOLDS";
constexpr const char* kUserVoiceKey = "FUserVoiceThreshold";
constexpr const char* kBackgroundNoiseKey = "FBackgroundNoiseThreshold";
constexpr const char* kSilenceKey = "FSilenceThreshold";

// Checks emptiness before length, so an empty recording gets the unassigned message; anything
// under 2000 samples is too short.
void checkRecording(const TDynamicSmallIntArray& recording, const char* unassigned, const char* tooShort) {
    if (recording.empty()) {
        throw EQuillonError(std::string("(TfrmVoiceControl.doVolumeAnalysis)  ") + unassigned);
    }
    if (recording.size() < TVolumeThresholds::kShortestRecording) {
        throw EQuillonError(std::string("(TfrmVoiceControl.doVolumeAnalysis)  ") + tooShort);
    }
}

} // namespace

TVolumeThresholds::TVerdict TVolumeThresholds::verdict(int32_t userVoice, int32_t backgroundNoise) {
    // Widened to 64 bits so extreme values cannot overflow. For example, 40 and 33 differ by 7,
    // which gives a warning.
    const int64_t difference = static_cast<int64_t>(userVoice) - backgroundNoise;
    return difference >= 9 ? vSuccess : difference >= 4 ? vWarning : vFailure;
}

void TVolumeThresholds::checkRecordings(const TDynamicSmallIntArray& voice,
                                        const TDynamicSmallIntArray& noise) {
    checkRecording(voice, "The user voice recording buffer is unassigned.",
                   "The user voice recording is too short.");
    checkRecording(noise, "The background noise recording buffer is unassigned.",
                   "The background noise recording is too short.");
}

double TVolumeThresholds::loudestFrameLevel(const int16_t* samples, size_t count) {
    constexpr size_t kFrame = 80;
    double loudest = 0;
    // Only whole 80-sample frames count: a trailing partial frame is ignored, and fewer than 80
    // samples give 0.
    for (size_t at = 0; at + kFrame <= count; at += kFrame) {
        double sum = 0;
        for (size_t i = at; i < at + kFrame; ++i) {
            sum += static_cast<double>(samples[i]) * samples[i];
        }
        const double meanSquare = sum / kFrame;
        // A mean square below 1 gives 0 instead of a negative logarithm. A frame of samples all
        // 100 has a mean square of 10000, which is 40.
        loudest = std::max(loudest, meanSquare < 1 ? 0 : 10 * std::log10(meanSquare));
    }
    return loudest;
}

void TVolumeThresholds::soften() {
    // For example, 25 becomes 12.5 and rounds to 12, while 27 becomes 13.5 and rounds to 14.
    userVoice = static_cast<int32_t>(std::nearbyint(userVoice / 2.0));
}

void TVolumeThresholds::load(const TIniFile& ini) {
    // A missing key reads as 0, or false for the flag.
    userVoice = ini.readInteger(kSection, kUserVoiceKey, 0);
    backgroundNoise = ini.readInteger(kSection, kBackgroundNoiseKey, 0);
    silence = ini.readInteger(kSection, kSilenceKey, 0);
    saved = ini.readBool(kSection, kSilenceKey, false);
}

void TVolumeThresholds::save(TIniFile& ini) const {
    ini.writeInteger(kSection, kUserVoiceKey, userVoice);
    ini.writeInteger(kSection, kBackgroundNoiseKey, backgroundNoise);
    ini.writeInteger(kSection, kSilenceKey, silence);
    ini.writeBool(kSection, kSilenceKey, saved);
}

} // namespace quillon
