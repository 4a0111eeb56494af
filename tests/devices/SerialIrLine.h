#pragma once

#include "EmulatedSerialPort.h"

#include <chrono>
#include <vector>

namespace quillon::testbed {

// Infrared sent with a serial transmit line, as the LEGO tower does: its emitter is on while the
// line is at 0 (start bit, 0 data bits) and off at 1 (1 data bits, parity 1, stop bits, idle).
struct IrBurst {
    // Microseconds, pulse first, pulse and space alternating, ending with a pulse.
    std::vector<double> durations;
    // When the first pulse started.
    std::chrono::steady_clock::time_point start;
};

// Rebuilds what went on the air from the chunks written at one baud rate. Bytes written while the
// previous ones are still going out follow them without a pause; later ones after an idle stretch.
// Each byte is a start bit, 5-8 data bits least significant first, an optional parity bit and one
// or two stop bits (from the chunk's c_cflag). One- to three-sample runs are smoothed away (the
// emitter cannot switch that fast), so the stop bits inside a pulse and the start bits inside a
// space do not count.
class SerialIrLine {
public:
    using Clock = std::chrono::steady_clock;

    static constexpr int kGlitchSamples = 3;
    // Idle at least this long ends a burst: longer than any space inside a frame.
    static constexpr double kBurstGapMicroseconds = 5000;

    explicit SerialIrLine(int baud);

    int baud() const { return baud_; }
    void append(const SerialChunk& chunk);
    // The bursts so far; the last one only once the line has been idle for kBurstGapMicroseconds
    // at `now` (until then more of it may come).
    std::vector<IrBurst> bursts(Clock::time_point now) const;

private:
    struct Run {
        bool on;
        double samples;
    };

    void addRun(bool on, double samples);

    int baud_;
    std::vector<Run> runs_;
    Clock::time_point origin_{};
    Clock::time_point lineFreeAt_{};
    bool started_ = false;
};

} // namespace quillon::testbed
