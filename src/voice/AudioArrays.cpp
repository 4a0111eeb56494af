/*
 * Converts signed 16-bit mono audio between byte vectors (low byte first) and sample vectors, and
 * changes its sample rate. Byte data goes through bytesToSamples before resample and through
 * samplesToBytes after it.
 */
#include "AudioArrays.h"

#include "QuillonError.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace quillon {

TDynamicSmallIntArray bytesToSamples(const TDynamicCharArray& bytes) {
    TDynamicSmallIntArray samples(bytes.size() / 2);
    for (size_t i = 0; i < samples.size(); ++i) {
        // The bytes 0x34, 0x12 give 0x1234 = 4660, and 0xFF, 0xFF give 0xFFFF, which the cast
        // through uint16_t turns into -1.
        samples[i] = static_cast<int16_t>(static_cast<uint16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8)));
    }
    return samples;
}

TDynamicCharArray samplesToBytes(const TDynamicSmallIntArray& samples) {
    TDynamicCharArray bytes(samples.size() * 2);
    for (size_t i = 0; i < samples.size(); ++i) {
        const auto value = static_cast<uint16_t>(samples[i]);
        bytes[2 * i] = static_cast<uint8_t>(value & 0xFF);
        bytes[2 * i + 1] = static_cast<uint8_t>(value >> 8);
    }
    return bytes;
}

TDynamicSmallIntArray resample(const TDynamicSmallIntArray& samples, int fromRate, int toRate) {
    if (fromRate <= 0 || toRate <= 0) {
        throw EQuillonError("(resample) Invalid sample rate: " + std::to_string(fromRate) + " to " +
                            std::to_string(toRate) + ".");
    }
    if (fromRate == toRate || samples.empty()) {
        return samples;
    }
    // step is how many input samples one output sample covers. Going from 16000 to 8000 gives step
    // 2, so 1000 samples become 500; going from 8000 to 16000 gives step 0.5, so they become 2000.
    const double step = static_cast<double>(fromRate) / toRate;
    const auto count = static_cast<size_t>(static_cast<double>(samples.size()) / step);
    TDynamicSmallIntArray result(count);
    for (size_t i = 0; i < count; ++i) {
        const double start = static_cast<double>(i) * step;
        double value = 0;
        if (step > 1) {
            const auto first = static_cast<size_t>(start);
            // last is capped at the input size so the final span never reads past the end; with
            // step 2, output i averages inputs 2i and 2i+1.
            const size_t last = std::min(samples.size(), static_cast<size_t>(start + step));
            for (size_t k = first; k < last; ++k) {
                value += samples[k];
            }
            value /= static_cast<double>(std::max<size_t>(1, last - first));
        } else {
            const auto at = static_cast<size_t>(start);
            const double fraction = start - static_cast<double>(at);
            // The last input sample has no neighbour, so it is held instead of interpolated.
            const double next = at + 1 < samples.size() ? samples[at + 1] : samples[at];
            value = samples[at] + fraction * (next - samples[at]);
        }
        // The value is clamped before rounding, so the result always fits int16_t.
        result[i] = static_cast<int16_t>(std::lround(std::clamp(value, -32768.0, 32767.0)));
    }
    return result;
}

} // namespace quillon
