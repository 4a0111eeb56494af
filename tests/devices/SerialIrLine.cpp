/*
 * Rebuilds the infrared a serial-line emitter puts out from timed chunks of written bytes.
 * append() turns every bit slot into a run: the start bit is on, a data or parity bit is on when
 * it is 0, and the stop bits are off. Idle time between chunks becomes an off run, and a chunk
 * that arrives while the line is still busy starts right after the previous one. bursts() smooths
 * out runs too short for the emitter, converts runs to microseconds and splits at off runs of at
 * least kBurstGapMicroseconds. A burst still open is reported only once the line has been idle
 * long enough by `now`.
 */
#include "SerialIrLine.h"

#include <termios.h>

namespace quillon::testbed {

namespace {

// Any size other than CS5 to CS7 counts as 8 bits.
int dataBits(tcflag_t cflag) {
    switch (cflag & CSIZE) {
    case CS5:
        return 5;
    case CS6:
        return 6;
    case CS7:
        return 7;
    default:
        return 8;
    }
}

} // namespace

SerialIrLine::SerialIrLine(int baud) : baud_(baud) {}

void SerialIrLine::addRun(bool on, double samples) {
    // Merging equal neighbours keeps runs alternating, which bursts() relies on when it reads them
    // as pulse, space, pulse.
    if (!runs_.empty() && runs_.back().on == on) {
        runs_.back().samples += samples;
    } else {
        runs_.push_back(Run{on, samples});
    }
}

void SerialIrLine::append(const SerialChunk& chunk) {
    if (chunk.bytes.empty()) {
        return;
    }
    const auto samplesOf = [this](Clock::duration d) {
        return std::chrono::duration<double>(d).count() * baud_;
    };
    Clock::time_point start = chunk.time;
    // The first chunk sets the time origin and adds no leading off run.
    if (!started_) {
        origin_ = start;
        started_ = true;
    } else if (start > lineFreeAt_) {
        addRun(false, samplesOf(start - lineFreeAt_));
    } else {
        // Bytes still shifting out delay this chunk, so back-to-back writes join with no gap.
        start = lineFreeAt_;
    }
    const int bits = dataBits(chunk.cflag);
    const bool parity = (chunk.cflag & PARENB) != 0;
    const bool oddParity = (chunk.cflag & PARODD) != 0;
    const int stopBits = (chunk.cflag & CSTOPB) != 0 ? 2 : 1;
    const int slots = 1 + bits + (parity ? 1 : 0) + stopBits;
    for (const std::uint8_t byte : chunk.bytes) {
        addRun(true, 1); // start bit
        int ones = 0;
        for (int bit = 0; bit < bits; ++bit) {
            const bool one = ((byte >> bit) & 1) != 0;
            ones += one ? 1 : 0;
            addRun(!one, 1);
        }
        if (parity) {
            // With odd parity the bit is 1 when the data has an even number of ones, making the
            // total odd.
            const bool parityOne = oddParity ? (ones % 2 == 0) : (ones % 2 == 1);
            addRun(!parityOne, 1);
        }
        addRun(false, stopBits);
    }
    // 8N1 takes 10 slots a byte, so 256 bytes at 115200 baud keep the line busy for 22.2 ms.
    const double seconds = static_cast<double>(chunk.bytes.size() * static_cast<std::size_t>(slots)) / baud_;
    lineFreeAt_ = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

std::vector<IrBurst> SerialIrLine::bursts(Clock::time_point now) const {
    // Smooth: a run too short for the emitter takes the level of the run before it (off at first).
    std::vector<Run> smooth;
    for (const Run& run : runs_) {
        // A glitch at the very start has no run before it and is taken as off.
        if (smooth.empty() && run.samples <= kGlitchSamples) {
            smooth.push_back(Run{false, run.samples});
        } else if (!smooth.empty() && run.samples <= kGlitchSamples) {
            smooth.back().samples += run.samples;
        } else if (!smooth.empty() && smooth.back().on == run.on) {
            smooth.back().samples += run.samples;
        } else {
            smooth.push_back(run);
        }
    }

    const double microsecondsPerSample = 1e6 / baud_;
    const double gapSamples = kBurstGapMicroseconds / microsecondsPerSample;
    std::vector<IrBurst> result;
    IrBurst current;
    double position = 0;
    for (const Run& run : smooth) {
        if (run.on) {
            if (current.durations.empty()) {
                current.start = origin_ + std::chrono::duration_cast<Clock::duration>(
                                              std::chrono::duration<double>(position / baud_));
            }
            current.durations.push_back(run.samples * microsecondsPerSample);
        } else if (!current.durations.empty()) {
            // An off run of at least the gap closes the burst. Off runs before the first pulse are
            // dropped because no burst is open.
            if (run.samples >= gapSamples) {
                result.push_back(std::move(current));
                current = IrBurst{};
            } else {
                current.durations.push_back(run.samples * microsecondsPerSample);
            }
        }
        position += run.samples;
    }
    if (!current.durations.empty()) {
        // A burst still open: the line ended in a space shorter than the gap, or in a pulse.
        double trailingOff = 0;
        // An even count means the burst ended in a space. That space is removed and counted toward
        // the idle time.
        if (current.durations.size() % 2 == 0) {
            trailingOff = current.durations.back();
            current.durations.pop_back();
        }
        const double idleSince = std::chrono::duration<double, std::micro>(now - lineFreeAt_).count();
        if (started_ && trailingOff + idleSince >= kBurstGapMicroseconds) {
            result.push_back(std::move(current));
        }
    }
    return result;
}

} // namespace quillon::testbed
