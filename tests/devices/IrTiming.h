#pragma once

namespace quillon::testbed {

// The shape of a robot's infrared frame: a header pulse, then per bit (most significant first) a
// space of zeroUnits or oneUnits and a pulse of markUnits.
struct IrTiming {
    double unitMicroseconds;
    int headerUnits;
    int zeroUnits;
    int oneUnits;
    int markUnits;
};

// 8- and 12-bit codes: unit 1/1200 s (96 samples at 115 200 baud).
inline constexpr IrTiming kRobosapienTiming{1e6 / 1200.0, 8, 1, 4, 1};
// 22- and 30-bit codes: unit 64 samples at 115 200 baud, shorter header and long space.
inline constexpr IrTiming kShortUnitTiming{64e6 / 115200.0, 5, 1, 2, 1};

inline constexpr const IrTiming& timingForBitCount(int bitCount) {
    return bitCount > 12 ? kShortUnitTiming : kRobosapienTiming;
}

} // namespace quillon::testbed
