#pragma once

#include <cstdint>

namespace quillon::phonalyx {

// Finds the start and the end of speech by the level of 10 ms frames of 8 kHz audio. Levels are in dB
// above one sample step (digital silence is 0 dB, a full-scale sine about 87 dB); the calibration
// thresholds use the same unit.
class TEndpointer {
public:
    static constexpr int kFrameSamples = 80;
    static constexpr int kFrameMs = 10;

    enum class TState { Waiting, InSpeech, Complete, TooLong };

    static double frameLevel(const int16_t* samples, int count);

    void setMargins(double speechMarginDb, double silenceMarginDb);
    // From the calibration: a frame is speech halfway between the user's voice and the background
    // noise; silence below the silence threshold, or when silence is 1 or less (not measured), a few dB
    // above the quietest background heard.
    void setThresholds(int userVoice, int backgroundNoise, int silence);
    bool calibrated() const { return userVoice_ > backgroundNoise_; }

    // Quiet for silenceMs after speech completes the utterance; where the room stays noisy, frames
    // that are merely not speech for failsafeMs do. Speech without such a pause for more than
    // maxSpeechMs makes it too long. Speech shorter than minSpeechMs is forgotten (a click, a knock).
    void begin(int silenceMs, int failsafeMs, int maxSpeechMs, int minSpeechMs);
    TState addFrame(const int16_t* frame);
    TState state() const { return state_; }
    // addFrame went back from speech to waiting: what was taken for speech was too short.
    bool falseStart() const { return falseStart_; }
    // Frames from the first speech frame up to now, and of those the speech frames.
    int utteranceFrames() const { return utteranceFrames_; }
    int speechMs() const { return speechFrames_ * kFrameMs; }
    // Quiet heard since the speech last stopped, while in speech.
    int quietMs() const { return quietRun_ * kFrameMs; }
    // Of the speech frames, the share that is voiced (periodic at a voice's pitch): spoken words have
    // vowels, noise has none.
    double voicedShare() const {
        return speechFrames_ == 0 ? 0.0 : static_cast<double>(voicedFrames_) / speechFrames_;
    }
    // Whether the samples repeat at a voice's pitch (60 to 400 Hz): the normalised autocorrelation peak.
    static bool voiced(const int16_t* samples, int count);
    double backgroundLevel() const { return floor_; }
    // A measured background level, from the microphone calibration.
    void setBackgroundLevel(double level) { floor_ = level; }
    double speechLevel() const;
    double silenceLevel() const;

private:
    double speechMarginDb_ = 15;
    double silenceMarginDb_ = 8;
    int userVoice_ = 0;
    int backgroundNoise_ = 0;
    int silence_ = 0;

    int silenceFrames_ = 30;
    int failsafeFrames_ = 60;
    int maxSpeechFrames_ = 800;
    int minSpeechFrames_ = 15;

    // The background level follows quiet frames down at once and up slowly, across utterances.
    double floor_ = -1;
    TState state_ = TState::Waiting;
    bool falseStart_ = false;
    int onsetFrames_ = 0;
    int utteranceFrames_ = 0;
    int speechFrames_ = 0;
    int voicedFrames_ = 0;
    // The last frames heard, for the pitch of the newest: a voice's period is up to 17 ms.
    static constexpr int kPitchWindow = 3 * kFrameSamples;
    int16_t recent_[kPitchWindow] = {};
    int quietRun_ = 0;
    int nonSpeechRun_ = 0;
};

} // namespace quillon::phonalyx
