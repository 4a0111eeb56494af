/*
 * Decodes one burst of infrared durations into a robot code by trying each known timing set in
 * turn and returning the first that fits. Under one timing, it skips short wake-up pulses and
 * requires a header pulse. It then reads space-and-pulse pairs as bits, most significant first,
 * each within a relative tolerance of its ideal length. A single trailing space is accepted only
 * if it is longer than the longest bit space.
 */
#include "IrFrameDecoder.h"

#include <cmath>

namespace quillon::testbed {

namespace {

// The window scales with the ideal length: a robot header of 8 units of 833.3 µs is 6666.7 µs,
// accepted from 4666.7 to 8666.7 µs.
bool near(double measured, int units, const IrTiming& timing) {
    const double ideal = units * timing.unitMicroseconds;
    return std::abs(measured - ideal) <= IrFrameDecoder::kTolerance * ideal;
}

} // namespace

std::optional<DecodedIrCode> IrFrameDecoder::decode(std::span<const double> durations) {
    for (const IrTiming* timing : {&kRobosapienTiming, &kShortUnitTiming}) {
        if (std::optional<DecodedIrCode> decoded = decode(durations, *timing)) {
            return decoded;
        }
    }
    return std::nullopt;
}

std::optional<DecodedIrCode> IrFrameDecoder::decode(std::span<const double> durations,
                                                    const IrTiming& timing) {
    std::size_t i = 0;
    // Skips whole pulse-and-space pairs, so i stays on a pulse. A short pulse with nothing after
    // it is not skipped and then fails the header check.
    while (i + 1 < durations.size() && durations[i] < 0.5 * timing.unitMicroseconds) {
        i += 2;
    }
    if (i >= durations.size() || !near(durations[i], timing.headerUnits, timing)) {
        return std::nullopt;
    }
    DecodedIrCode decoded;
    // Each pass takes the space at i and the pulse at i + 1, so the loop leaves i at the first
    // duration not read.
    for (i += 1; i + 1 < durations.size(); i += 2) {
        const double space = durations[i];
        int bit = 0;
        if (near(space, timing.zeroUnits, timing)) {
            bit = 0;
        } else if (near(space, timing.oneUnits, timing)) {
            bit = 1;
        } else {
            return std::nullopt;
        }
        // The bit count is checked before shifting, so a 33rd bit is refused rather than pushing
        // the first bit out of the 32-bit code.
        if (!near(durations[i + 1], timing.markUnits, timing) || decoded.bitCount == kMaxBits) {
            return std::nullopt;
        }
        decoded.code = (decoded.code << 1) | static_cast<std::uint32_t>(bit);
        ++decoded.bitCount;
    }
    if (i < durations.size()) {
        // One space left over: the gap after the frame, longer than any bit space.
        const double longest = timing.oneUnits * timing.unitMicroseconds * (1 + kTolerance);
        if (durations[i] <= longest) {
            return std::nullopt;
        }
    }
    // A header with no bits after it is no frame.
    if (decoded.bitCount == 0) {
        return std::nullopt;
    }
    return decoded;
}

} // namespace quillon::testbed
