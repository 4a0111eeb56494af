// Steady noise is taken out of the audio the decoders hear while speech-like sound stays: a fan's hiss
// under a voice's harmonics, 10 ms frame by frame as the server gets them.
#include "NoiseSuppressor.h"
#include "Endpointer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

using namespace quillon::phonalyx;

namespace {

constexpr int kRate = 8000;

// Hiss at about 50 dB, with a voice's harmonics (150 Hz and its overtones) about 20 dB above it
// between the given seconds.
std::vector<int16_t> hissWithVoice(double seconds, double voiceFrom, double voiceTo) {
    std::mt19937 random(7);
    std::normal_distribution<double> hiss(0.0, 300.0);
    std::vector<int16_t> samples(static_cast<size_t>(seconds * kRate));
    for (size_t i = 0; i < samples.size(); ++i) {
        const double t = static_cast<double>(i) / kRate;
        double value = hiss(random);
        if (t >= voiceFrom && t < voiceTo) {
            for (int harmonic = 1; harmonic <= 8; ++harmonic) {
                value += 1500.0 / harmonic * std::sin(2 * std::numbers::pi * 150.0 * harmonic * t);
            }
        }
        samples[i] = static_cast<int16_t>(std::clamp(value, -32768.0, 32767.0));
    }
    return samples;
}

double meanLevel(const std::vector<int16_t>& samples, double from, double to) {
    double sum = 0;
    int frames = 0;
    for (auto at = static_cast<size_t>(from * kRate); at + TEndpointer::kFrameSamples <= to * kRate;
         at += TEndpointer::kFrameSamples) {
        sum += TEndpointer::frameLevel(samples.data() + at, TEndpointer::kFrameSamples);
        ++frames;
    }
    return sum / frames;
}

} // namespace

TEST(NoiseSuppressorTest, SteadyHissGoesDownAndTheVoiceAboveItStays) {
    std::vector<int16_t> audio = hissWithVoice(4.0, 3.0, 3.6);
    const std::vector<int16_t> heard = audio;
    TNoiseSuppressor suppressor(-15);
    for (size_t at = 0; at + TEndpointer::kFrameSamples <= audio.size(); at += TEndpointer::kFrameSamples) {
        suppressor.process(audio.data() + at);
    }
    // Once the estimate has settled, the hiss alone is at least 10 dB quieter ...
    EXPECT_LT(meanLevel(audio, 2.0, 3.0), meanLevel(heard, 2.0, 3.0) - 10);
    // ... and the voice keeps its level within 3 dB.
    EXPECT_NEAR(meanLevel(audio, 3.1, 3.5), meanLevel(heard, 3.1, 3.5), 3.0);
}
