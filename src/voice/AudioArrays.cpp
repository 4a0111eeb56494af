#include "AudioArrays.h"

namespace quillon {

TDynamicSmallIntArray bytesToSamples(const TDynamicCharArray& bytes) {
    TDynamicSmallIntArray samples(bytes.size() / 2);
    for (size_t i = 0; i < samples.size(); ++i) {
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

} // namespace quillon
