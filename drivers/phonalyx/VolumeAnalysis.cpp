/*
 * Measures audio as per-frame levels, using the endpointer's frame size and level function, and
 * reduces those levels to percentiles. analyseVolumes takes thresholds from a voice recording and
 * a noise recording in one call. TMicrophoneCalibration gathers levels over successive add calls,
 * carrying partial frames between them, until it has kFramesNeeded frames; it then gives the
 * background level.
 */
#include "VolumeAnalysis.h"

#include "Endpointer.h"

#include <algorithm>
#include <cmath>

namespace quillon::phonalyx {

namespace {

// Shares of the frames taken for each threshold. A person reading aloud is heard in well over a
// fifth of the frames, so the 80th percentile is a voiced frame; the quietest tenth is the room.
constexpr double kLoudShare = 0.8;
// The silence threshold lies 3 dB above the 10th percentile of whichever recording is quieter.
constexpr double kQuietShare = 0.1;
constexpr double kSilenceMarginDb = 3;
constexpr double kBackgroundShare = 0.2;

} // namespace

std::vector<double> frameLevels(const int16_t* samples, int count) {
    std::vector<double> levels;
    // Only whole frames count; a partial frame at the end is dropped.
    for (int at = 0; at + TEndpointer::kFrameSamples <= count; at += TEndpointer::kFrameSamples) {
        levels.push_back(TEndpointer::frameLevel(samples + at, TEndpointer::kFrameSamples));
    }
    return levels;
}

double percentile(std::vector<double> levels, double share) {
    if (levels.empty()) {
        return 0;
    }
    std::sort(levels.begin(), levels.end());
    // The index rounds down: 11 levels and share 0.8 give index 8, the ninth smallest;
    // out-of-range shares are clamped to the ends.
    const auto index =
        static_cast<size_t>(std::clamp(share, 0.0, 1.0) * static_cast<double>(levels.size() - 1));
    return levels[index];
}

TThresholds analyseVolumes(const int16_t* voice, int voiceCount, const int16_t* noise, int noiseCount) {
    const std::vector<double> voiceLevels = frameLevels(voice, voiceCount);
    const std::vector<double> noiseLevels = frameLevels(noise, noiseCount);
    TThresholds thresholds;
    thresholds.userVoice = static_cast<int>(std::lround(percentile(voiceLevels, kLoudShare)));
    thresholds.backgroundNoise = static_cast<int>(std::lround(percentile(noiseLevels, kLoudShare)));
    const double quiet = std::min(percentile(voiceLevels, kQuietShare), percentile(noiseLevels, kQuietShare));
    thresholds.silence = static_cast<int>(std::lround(quiet + kSilenceMarginDb));
    return thresholds;
}

bool TMicrophoneCalibration::add(const int16_t* samples, int count) {
    if (static_cast<int>(levels_.size()) >= kFramesNeeded) {
        levels_.clear();
        carry_.clear();
    }
    carry_.insert(carry_.end(), samples, samples + std::max(count, 0));
    const std::vector<double> levels = frameLevels(carry_.data(), static_cast<int>(carry_.size()));
    levels_.insert(levels_.end(), levels.begin(), levels.end());
    // Only the samples of whole frames are removed; the remainder waits in carry_ for the next
    // call.
    carry_.erase(carry_.begin(),
                 carry_.begin() + static_cast<std::ptrdiff_t>(levels.size()) * TEndpointer::kFrameSamples);
    if (static_cast<int>(levels_.size()) < kFramesNeeded) {
        return false;
    }
    // The percentile is taken over all gathered levels, which may be more than kFramesNeeded when
    // the last call brought several frames.
    level_ = percentile(levels_, kBackgroundShare);
    return true;
}

} // namespace quillon::phonalyx
