#pragma once

#include "IrTiming.h"

#include <chrono>
#include <compare>
#include <cstdint>
#include <optional>
#include <span>

namespace quillon::testbed {

struct DecodedIrCode {
    std::uint32_t code = 0;
    int bitCount = 0;

    friend bool operator==(const DecodedIrCode&, const DecodedIrCode&) = default;
};

// A frame an emulated transmitter put on the air, and when.
struct ReceivedFrame {
    std::uint32_t code = 0;
    int bitCount = 0;
    std::chrono::steady_clock::time_point time;
};

// Turns the durations of one burst (microseconds, pulse first, pulse and space alternating) back
// into the robot code, as a robot would: header, then one bit per space and pulse. Every duration
// must be within kTolerance of its ideal length. Pulses shorter than half a unit before the header
// (the sender's wake-up byte) are skipped; one trailing space longer than a bit space (the gap) is
// allowed. Anything else gives nothing.
class IrFrameDecoder {
public:
    static constexpr double kTolerance = 0.30;
    static constexpr int kMaxBits = 32;

    static std::optional<DecodedIrCode> decode(std::span<const double> durations);
    static std::optional<DecodedIrCode> decode(std::span<const double> durations, const IrTiming& timing);
};

} // namespace quillon::testbed
