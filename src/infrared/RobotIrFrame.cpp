/*
 * Builds a robot frame's on/off spans in time units and reads a frame back from measured
 * microseconds. near() accepts any span within 30 % of its expected length.
 */
#include "RobotIrFrame.h"

#include <cmath>

namespace quillon {

namespace {

constexpr int kHeaderUnits = 8;
constexpr int kOneGapUnits = 4;

bool near(double microseconds, int units) {
    // With one unit at about 833 µs, the windows are 583–1083 µs for 1 unit, 2333–4333 µs for 4
    // units and 4667–8667 µs for the header, so 0 gaps and 1 gaps never overlap.
    const double expected = units * kRobotTimeUnitMicroseconds;
    return std::abs(microseconds - expected) <= 0.3 * expected;
}

} // namespace

int robotCodeBitCount(uint32_t code) {
    // 0xFF gives 8, 0x100 gives 12 and 0x1000 gives 0.
    if (code < 0x100) {
        return 8;
    }
    return code <= 0xFFF ? 12 : 0;
}

std::vector<int> robotFrameUnits(const TRobotIrCode& code) {
    std::vector<int> units{kHeaderUnits};
    for (int bit = code.bitCount - 1; bit >= 0; --bit) {
        // For the 8-bit code 0xA5, the list starts 8, 4, 1, 1, 1, 4, 1 and has 17 entries: one
        // header, then a gap and a pulse per bit.
        units.push_back(((code.code >> bit) & 1U) != 0 ? kOneGapUnits : 1);
        units.push_back(1);
    }
    return units;
}

std::optional<TRobotIrCode> decodeRobotFrame(const std::vector<double>& microseconds) {
    if (microseconds.empty()) {
        return std::nullopt;
    }
    // An odd count ends with a pulse; an even one carries a trailing gap.
    const size_t count = microseconds.size() % 2 == 1 ? microseconds.size() : microseconds.size() - 1;
    if (count < 3 || !near(microseconds[0], kHeaderUnits)) {
        return std::nullopt;
    }
    TRobotIrCode result;
    // Because count is odd, gap i and pulse i+1 always stay below count. More than 32 bits would
    // shift bits out of the 32-bit code.
    result.bitCount = static_cast<int>((count - 1) / 2);
    if (result.bitCount > 32) {
        return std::nullopt;
    }
    for (size_t i = 1; i < count; i += 2) {
        const double gap = microseconds[i];
        const double pulse = microseconds[i + 1];
        if (!near(pulse, 1)) {
            return std::nullopt;
        }
        // For example, {6667, 3333, 833, 833, 833} reads as bits 1 then 0, giving code 2 with
        // bitCount 2.
        if (near(gap, kOneGapUnits)) {
            result.code = (result.code << 1) | 1U;
        } else if (near(gap, 1)) {
            result.code <<= 1;
        } else {
            return std::nullopt;
        }
    }
    return result;
}

} // namespace quillon
