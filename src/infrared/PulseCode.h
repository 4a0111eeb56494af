#pragma once

#include "RobotIrFrame.h"

#include <cstdint>
#include <string>
#include <vector>

namespace quillon {

// A frame as a Linux infrared transmitter takes it: the carrier, the microsecond durations (pulse
// first, pulse and space alternating, ending with a pulse) and the silence to keep after it before
// a repeat. Its text form, one code table entry: "39200 50 +6667 -833 +833 ..." (carrier in Hz, gap
// in milliseconds, then the durations with + for a pulse and - for a space).
struct TPulseCode {
    uint32_t carrierHz = 0;
    int gapMs = 0;
    std::vector<uint32_t> durations;

    // The frame's length without the gap.
    uint64_t frameMicroseconds() const;
    std::string toString() const;

    bool operator==(const TPulseCode&) const = default;
};

// Raises "(parsePulseCode) ..." for text that is not a pulse code.
TPulseCode parsePulseCode(const std::string& text);

// The robot frame at the robots' carrier, followed by gapMs of silence.
TPulseCode robotCodeToPulses(const TRobotIrCode& code, int gapMs);

} // namespace quillon
