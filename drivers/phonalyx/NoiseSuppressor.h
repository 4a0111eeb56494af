#pragma once

#include <cstdint>

struct SpeexPreprocessState_;

namespace quillon::phonalyx {

// Takes steady background noise (a fan, traffic, mains hum) out of 8 kHz audio, 10 ms frame by frame,
// before the decoders hear it: speexdsp's preprocessor, which keeps estimating the noise from the quiet
// between words, so it follows the room as long as the engine lives.
class TNoiseSuppressor {
public:
    // suppressionDb: how far the noise is brought down at most (a negative number of dB).
    explicit TNoiseSuppressor(int suppressionDb);
    ~TNoiseSuppressor();
    TNoiseSuppressor(const TNoiseSuppressor&) = delete;
    TNoiseSuppressor& operator=(const TNoiseSuppressor&) = delete;

    // One frame of TEndpointer::kFrameSamples samples, in place.
    void process(int16_t* frame);

private:
    SpeexPreprocessState_* state_ = nullptr;
};

} // namespace quillon::phonalyx
