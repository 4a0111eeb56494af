/*
 * Decides where speech starts and ends in a stream of 80-sample frames by comparing each frame's
 * dB level with thresholds drawn from a background level, and separately counts how many speech
 * frames are voiced. begin must run before each utterance: it sets the frame limits and resets the
 * counters, while the background level and the three-frame pitch window carry over from one
 * utterance to the next. addFrame then moves the state from Waiting to InSpeech and on to Complete
 * or TooLong, or back to Waiting when the speech turns out too short.
 */
#include "Endpointer.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace quillon::phonalyx {

namespace {

// Below this the background is taken as this: a quiet sound card still hisses a little, and digital
// silence must not make every breath speech.
constexpr double kLowestBackground = 20;
// How fast the background level may climb, per frame, outside speech and in it.
constexpr double kRiseQuiet = 0.05;
constexpr double kRiseInSpeech = 0.01;
// Consecutive speech frames that open an utterance.
constexpr int kOnsetFrames = 3;

// Turns milliseconds into 10 ms frames, taking fallbackMs when ms is zero or negative and never
// giving fewer than one frame: 300 gives 30, 5 gives 0 and so 1.
int framesOf(int ms, int fallbackMs) {
    return std::max(1, (ms > 0 ? ms : fallbackMs) / TEndpointer::kFrameMs);
}

} // namespace

bool TEndpointer::voiced(const int16_t* samples, int count) {
    // Lags of 20 to 133 samples: 400 to 60 Hz at 8000 samples per second.
    constexpr int kShortestLag = 20;
    constexpr int kLongestLag = 133;
    constexpr double kVoicedCorrelation = 0.6;
    // The window must hold both the longest lag and the shortest, so anything of 153 samples or
    // fewer is never voiced.
    if (count <= kLongestLag + kShortestLag) {
        return false;
    }
    // On the differences of neighbouring samples: rumbling noise, correlated over short lags, becomes
    // rough while a voice stays periodic.
    std::vector<double> rough(static_cast<size_t>(count - 1));
    for (int i = 1; i < count; ++i) {
        rough[static_cast<size_t>(i - 1)] = static_cast<double>(samples[i]) - samples[i - 1];
    }
    const int n = count - 1;
    const auto correlation = [&](int lag) {
        double cross = 0, first = 0, second = 0;
        for (int i = 0; i + lag < n; ++i) {
            const double a = rough[static_cast<size_t>(i)];
            const double b = rough[static_cast<size_t>(i + lag)];
            cross += a * b;
            first += a * a;
            second += b * b;
        }
        // A silent stretch on either side would divide by zero, so it counts as no correlation.
        return first > 0 && second > 0 ? cross / std::sqrt(first * second) : 0.0;
    };
    // The highest peak: a correlation that only falls from the shortest lag on is no pitch.
    double previous = correlation(kShortestLag - 1);
    double current = correlation(kShortestLag);
    double best = 0;
    for (int lag = kShortestLag; lag < kLongestLag; ++lag) {
        const double next = correlation(lag + 1);
        // A peak has to rise strictly from the lag before and may equal the lag after, so only the
        // first point of a flat top counts.
        if (current > previous && current >= next) {
            best = std::max(best, current);
        }
        previous = current;
        current = next;
    }
    return best >= kVoicedCorrelation;
}

double TEndpointer::frameLevel(const int16_t* samples, int count) {
    if (count <= 0) {
        return 0;
    }
    double sum = 0;
    for (int i = 0; i < count; ++i) {
        sum += static_cast<double>(samples[i]) * samples[i];
    }
    const double meanSquare = sum / count;
    // The mean square sets the level; values below 1, digital silence included, give 0 dB and keep
    // log10 away from zero. Samples of ±100 give 10000 and so 40 dB.
    return meanSquare < 1 ? 0 : 10 * std::log10(meanSquare);
}

void TEndpointer::setMargins(double speechMarginDb, double silenceMarginDb) {
    speechMarginDb_ = speechMarginDb;
    silenceMarginDb_ = silenceMarginDb;
}

void TEndpointer::setThresholds(int userVoice, int backgroundNoise, int silence) {
    userVoice_ = userVoice;
    backgroundNoise_ = backgroundNoise;
    silence_ = silence;
}

double TEndpointer::speechLevel() const {
    // Without calibration the threshold is the background plus the margin, with the background
    // never taken below 20: 20 + 15 = 35 dB at the defaults. With calibration it is the midpoint,
    // kept at least 3 dB over the background: a voice of 60 and noise of 30 give 45, but a
    // background of 44 raises that to 47.
    const double adaptive = std::max(floor_, kLowestBackground) + speechMarginDb_;
    if (!calibrated()) {
        return adaptive;
    }
    return std::max((userVoice_ + backgroundNoise_) / 2.0, std::max(floor_, kLowestBackground) + 3);
}

double TEndpointer::silenceLevel() const {
    if (calibrated() && silence_ > 1) {
        // Capped at the speech level, so a frame can never be both speech and quiet.
        return std::min(static_cast<double>(silence_), speechLevel());
    }
    return std::min(std::max(floor_, kLowestBackground) + silenceMarginDb_, speechLevel());
}

void TEndpointer::begin(int silenceMs, int failsafeMs, int maxSpeechMs, int minSpeechMs) {
    silenceFrames_ = framesOf(silenceMs, 300);
    // The failsafe is never shorter than the silence wait, so the quiet rule can still end an
    // utterance first.
    failsafeFrames_ = std::max(silenceFrames_, framesOf(failsafeMs, 600));
    maxSpeechFrames_ = framesOf(maxSpeechMs, 8000);
    // Rounded down and not raised to one frame: below 10 ms every utterance may complete.
    minSpeechFrames_ = std::max(0, minSpeechMs) / kFrameMs;
    state_ = TState::Waiting;
    falseStart_ = false;
    onsetFrames_ = 0;
    utteranceFrames_ = 0;
    speechFrames_ = 0;
    voicedFrames_ = 0;
    quietRun_ = 0;
    nonSpeechRun_ = 0;
}

TEndpointer::TState TEndpointer::addFrame(const int16_t* frame) {
    // Reported only for the frame on which the speech fell back to waiting.
    falseStart_ = false;
    // Final states hold until the next begin; such frames are neither measured nor added to the
    // background.
    if (state_ == TState::Complete || state_ == TState::TooLong) {
        return state_;
    }
    const double level = frameLevel(frame, kFrameSamples);
    // The pitch window slides by one frame, so it always holds the last three frames, oldest
    // first, with the new one at the end.
    std::copy(recent_ + kFrameSamples, recent_ + kPitchWindow, recent_);
    std::copy(frame, frame + kFrameSamples, recent_ + kPitchWindow - kFrameSamples);
    // A negative background means nothing has been heard yet, so the first frame becomes the
    // background.
    if (floor_ < 0) {
        floor_ = level;
    }
    const bool speech = level >= speechLevel();
    const bool quiet = level < silenceLevel();
    if (!speech) {
        // The background follows a quieter frame down at once and otherwise climbs 0.05 dB a
        // frame, or 0.01 during speech: from 30, a 40 dB frame that is not speech moves it to
        // 30.05. The state checked here is the one before this frame.
        floor_ = level < floor_ ? level : floor_ + (state_ == TState::InSpeech ? kRiseInSpeech : kRiseQuiet);
    } else {
        floor_ += kRiseInSpeech;
    }

    if (state_ == TState::Waiting) {
        // Three speech frames in a row are needed, and any frame that is not speech starts the
        // count again.
        onsetFrames_ = speech ? onsetFrames_ + 1 : 0;
        if (onsetFrames_ >= kOnsetFrames) {
            state_ = TState::InSpeech;
            // The onset frames count as speech already heard, but they are never checked for
            // voicing.
            utteranceFrames_ = onsetFrames_;
            speechFrames_ = onsetFrames_;
            voicedFrames_ = 0;
            quietRun_ = 0;
            nonSpeechRun_ = 0;
        }
        return state_;
    }

    ++utteranceFrames_;
    if (speech) {
        ++speechFrames_;
        voicedFrames_ += voiced(recent_, kPitchWindow) ? 1 : 0;
        quietRun_ = 0;
        nonSpeechRun_ = 0;
    } else {
        nonSpeechRun_ += 1;
        // Frames between the two thresholds break the quiet run yet extend the non-speech run, so
        // a noisy room still reaches the failsafe.
        quietRun_ = quiet ? quietRun_ + 1 : 0;
    }
    if (quietRun_ >= silenceFrames_ || nonSpeechRun_ >= failsafeFrames_) {
        // Too little speech sends the endpointer back to waiting; the other counters are only
        // reset at the next onset.
        if (speechFrames_ < minSpeechFrames_) {
            state_ = TState::Waiting;
            falseStart_ = true;
            onsetFrames_ = 0;
        } else {
            state_ = TState::Complete;
        }
    } else if (utteranceFrames_ - nonSpeechRun_ > maxSpeechFrames_) {
        state_ = TState::TooLong;
    }
    return state_;
}

} // namespace quillon::phonalyx
