#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace quillon {

// Turns a robot code into the byte stream that draws its infrared waveform on a LEGO serial tower.
// At 115 200 baud every bit time is one sample (0 = infrared on, 1 = off). Each byte on the wire
// takes 10 sample slots: the start bit (always on), 8 data bits least significant first, the stop
// bit (always off), so the start and stop slots cannot carry the waveform and it is drawn as close
// as the frame allows.
class TLegoSampleEncoder {
public:
    static constexpr size_t kBufferSize = 1024;

    // Appends n samples of value (0 or 1); raises the range error past the end of the buffer.
    void appendBits(int value, int n);
    // Encodes the robot frame of code with the timing set its value calls for.
    void sapienSend(uint32_t code);
    void clear();

    // The bytes to write: every completed byte and a partly filled last one.
    std::vector<uint8_t> bytes() const;
    // Samples handed to appendBits since the last clear.
    int64_t samplesAppended() const { return samplesAppended_; }

    // What a robot sees of bytes sent at 115 200 baud: alternating on and off durations in
    // microseconds, starting with on. The start and stop slots leave one-sample blips inside long
    // runs; at a third of a carrier cycle no receiver sees them, so they are merged away.
    static std::vector<double> waveformMicroseconds(const std::vector<uint8_t>& bytes);

private:
    void shiftIn(int value);
    void nextByte();

    std::array<uint8_t, kBufferSize> buffer_{};
    size_t index_ = 0;
    int slot_ = 0;
    int64_t samplesAppended_ = 0;
};

} // namespace quillon
