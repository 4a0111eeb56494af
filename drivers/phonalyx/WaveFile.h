#pragma once

#include <cstdint>
#include <string>

namespace quillon::phonalyx {

// A RIFF wave file of 16-bit mono samples; throws std::runtime_error with libsndfile's reason.
void writeWaveFile(const std::string& path, const int16_t* samples, int count, int sampleRate);

} // namespace quillon::phonalyx
