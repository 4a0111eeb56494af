#pragma once

#include "IrTiming.h"

#include <cstdint>
#include <vector>

namespace quillon::testbed {

// The ideal durations of a robot frame in microseconds: pulse, space, ..., pulse (no trailing gap).
class PulseTrain {
public:
    // With the timing that goes with the bit count (timingForBitCount).
    PulseTrain(std::uint32_t code, int bitCount);
    PulseTrain(std::uint32_t code, int bitCount, const IrTiming& timing);

    const std::vector<double>& durations() const { return durations_; }
    double totalMicroseconds() const;
    // Same count, each duration within `tolerance` (a fraction) of ours.
    bool matches(const std::vector<double>& measured, double tolerance) const;
    // 8N1 bytes that put the train on a serial-line emitter at `baud` (infrared on while the line
    // is 0), preceded by `idleBytes` bytes of idle line. Each byte's start bit is on and its stop
    // bit off whatever the train says there: an emitter smooths that out.
    std::vector<std::uint8_t> serialLineBytes(int baud, std::size_t idleBytes = 0) const;

private:
    std::vector<double> durations_;
};

} // namespace quillon::testbed
