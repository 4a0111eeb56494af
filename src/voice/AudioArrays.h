#pragma once

#include "FileHelpers.h"

#include <cstdint>
#include <vector>

namespace quillon {

// Audio as it travels between recorder, queues and speech server: signed 16-bit mono samples, either
// as samples or as their bytes, low byte first.
using TDynamicCharArray = std::vector<uint8_t>;
using TDynamicSmallIntArray = TDynamicSampleArray;

// Bytes to samples; a last odd byte is dropped.
TDynamicSmallIntArray bytesToSamples(const TDynamicCharArray& bytes);
TDynamicCharArray samplesToBytes(const TDynamicSmallIntArray& samples);
// Samples at fromRate brought to toRate: averaged over each output sample's span when going down (so
// nothing above the new rate folds back into the speech band), interpolated when going up.
TDynamicSmallIntArray resample(const TDynamicSmallIntArray& samples, int fromRate, int toRate);

} // namespace quillon
