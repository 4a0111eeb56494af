/*
 * Writes 16-bit mono PCM samples to a WAV file through libsndfile, refusing a non-positive rate or
 * an empty buffer before anything is created.
 */
#include "WaveFile.h"

#include <sndfile.h>
#include <stdexcept>

namespace quillon::phonalyx {

void writeWaveFile(const std::string& path, const int16_t* samples, int count, int sampleRate) {
    if (sampleRate <= 0) {
        throw std::runtime_error("Invalid sample rate: " + std::to_string(sampleRate) + ".");
    }
    if (samples == nullptr || count <= 0) {
        throw std::runtime_error("No audio samples to write.");
    }
    SF_INFO format{};
    format.samplerate = sampleRate;
    format.channels = 1;
    format.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &format);
    if (file == nullptr) {
        throw std::runtime_error("Unable to create the wave file " + path + ": " + sf_strerror(nullptr));
    }
    const sf_count_t written = sf_write_short(file, samples, count);
    // Read before closing, since the handle cannot be asked once sf_close has released it; the
    // file is closed even when the write fell short.
    const std::string reason = sf_strerror(file);
    if (sf_close(file) != 0 || written != count) {
        throw std::runtime_error("Unable to write the wave file " + path + ": " + reason);
    }
}

} // namespace quillon::phonalyx
