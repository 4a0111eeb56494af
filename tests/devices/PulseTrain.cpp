/*
 * Builds the ideal microsecond durations of a robot code under an IrTiming: a header pulse, then a
 * space and a pulse per bit, most significant first. The same durations can be checked against
 * measured ones, or turned into the 8N1 serial bytes that drive a line emitter.
 */
#include "PulseTrain.h"

#include <cmath>
#include <numeric>

namespace quillon::testbed {

PulseTrain::PulseTrain(std::uint32_t code, int bitCount)
    : PulseTrain(code, bitCount, timingForBitCount(bitCount)) {}

PulseTrain::PulseTrain(std::uint32_t code, int bitCount, const IrTiming& timing) {
    const double unit = timing.unitMicroseconds;
    durations_.push_back(timing.headerUnits * unit);
    for (int bit = bitCount - 1; bit >= 0; --bit) {
        // Widening to 64 bits makes a shift by 32, used for a 33-bit train, well defined; it gives
        // 0 for that top bit.
        const bool one = ((static_cast<std::uint64_t>(code) >> bit) & 1U) != 0;
        durations_.push_back((one ? timing.oneUnits : timing.zeroUnits) * unit);
        durations_.push_back(timing.markUnits * unit);
    }
}

double PulseTrain::totalMicroseconds() const {
    return std::accumulate(durations_.begin(), durations_.end(), 0.0);
}

bool PulseTrain::matches(const std::vector<double>& measured, double tolerance) const {
    if (measured.size() != durations_.size()) {
        return false;
    }
    for (std::size_t i = 0; i < durations_.size(); ++i) {
        if (std::abs(measured[i] - durations_[i]) > tolerance * durations_[i]) {
            return false;
        }
    }
    return true;
}

std::vector<std::uint8_t> PulseTrain::serialLineBytes(int baud, std::size_t idleBytes) const {
    constexpr std::size_t kSlots = 10;
    std::vector<bool> on(idleBytes * kSlots, false);
    bool pulse = true;
    for (const double microseconds : durations_) {
        // Each duration is rounded to whole line samples. A robot unit of 833.3 µs at 115200 baud
        // is 96 samples.
        on.insert(on.end(), static_cast<std::size_t>(std::lround(microseconds * baud / 1e6)), pulse);
        pulse = !pulse;
    }
    // The last byte is padded with off slots to a whole 10 slots.
    on.resize((on.size() + kSlots - 1) / kSlots * kSlots, false);
    std::vector<std::uint8_t> bytes;
    for (std::size_t first = 0; first < on.size(); first += kSlots) {
        std::uint8_t byte = 0;
        for (std::size_t bit = 0; bit < 8; ++bit) {
            // Slot 0 is the start bit and slots 1 to 8 are data bits, least significant first;
            // slot 9, the stop bit, is not read. Infrared is on while the line is 0, so an off
            // slot becomes a 1 bit.
            if (!on[first + 1 + bit]) {
                byte |= static_cast<std::uint8_t>(1U << bit);
            }
        }
        bytes.push_back(byte);
    }
    return bytes;
}

} // namespace quillon::testbed
