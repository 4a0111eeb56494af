#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace quillon {

// The robots' infrared frame: the carrier on for 8 time units, then for each bit, most
// significant first, off for 1 unit (0) or 4 units (1) followed by on for 1 unit.
struct TRobotIrCode {
    uint32_t code = 0;
    int bitCount = 0;

    bool operator==(const TRobotIrCode&) const = default;
};

inline constexpr double kRobotTimeUnitMicroseconds = 1'000'000.0 / 1200.0;
// The robots' remotes send at 39.2 kHz; receivers tuned to 38 kHz take it as well.
inline constexpr uint32_t kRobotCarrierHz = 39'200;

// 8 for codes below 100 hex, 12 up to FFF hex, else 0 (not a robot code of these models).
int robotCodeBitCount(uint32_t code);

// Alternating on and off durations in time units, starting and ending with on.
std::vector<int> robotFrameUnits(const TRobotIrCode& code);

// Reads a frame back from alternating on/off durations in microseconds (a trailing gap is ignored);
// nothing when the durations are not a robot frame within a 30 % tolerance.
std::optional<TRobotIrCode> decodeRobotFrame(const std::vector<double>& microseconds);

} // namespace quillon
