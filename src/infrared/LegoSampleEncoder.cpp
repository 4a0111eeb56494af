/*
 * Builds the serial bytes that draw a robot frame on the LEGO tower, and reads such bytes back as
 * pulse durations. sapienSend clears the buffer and feeds appendBits runs of samples chosen by
 * timingFor. appendBits packs them into 10-slot frames, keeping the current byte and slot between
 * calls, and bytes() hands out what was filled.
 */
#include "LegoSampleEncoder.h"

#include "QuillonError.h"

#include <algorithm>

namespace quillon {

namespace {

struct TimingSet {
    int unitSamples;
    int headerUnits;
    int oneGapUnits;
    uint32_t topBit;
};

// At about 8.68 µs a sample, 96 samples × 8 units give the 6.7 ms header of 8- and 12-bit codes,
// and 64 × 5 the 2.8 ms header of 22- and 30-bit codes.
TimingSet timingFor(uint32_t code) {
    if (code < 0x100) {
        return {96, 8, 4, 0x80};
    }
    if (code <= 0xFFF) {
        return {96, 8, 4, 0x800};
    }
    if (code <= 0x400000) {
        return {64, 5, 2, 0x200000};
    }
    return {64, 5, 2, 0x20000000};
}

} // namespace

void TLegoSampleEncoder::clear() {
    buffer_.fill(0);
    index_ = 0;
    slot_ = 0;
    samplesAppended_ = 0;
}

void TLegoSampleEncoder::shiftIn(int value) {
    // The first sample ends up in bit 0, which the port sends first.
    buffer_[index_] = static_cast<uint8_t>((buffer_[index_] >> 1) | (value != 0 ? 0x80 : 0x00));
}

void TLegoSampleEncoder::nextByte() {
    // Keeps index_ inside the array, so an over-long frame raises before writing past it.
    if (index_ + 1 >= kBufferSize) {
        throw ERangeError("Range check error");
    }
    ++index_;
}

void TLegoSampleEncoder::appendBits(int value, int n) {
    // Trace for 768 samples after clear: byte 0 takes 10, 75 whole bytes take 750, and byte 76
    // takes the last 8, leaving slot_ at 8.
    samplesAppended_ += n;
    // Complete the current frame; start and stop slots take a sample without storing it.
    while (slot_ < 10) {
        if (slot_ >= 1 && slot_ <= 8) {
            shiftIn(value);
        }
        ++slot_;
        --n;
    }
    // Whole frames of one value.
    while (n >= 10) {
        nextByte();
        buffer_[index_] = value != 0 ? 0xFF : 0x00;
        n -= 10;
    }
    // Start a new frame with what is left.
    nextByte();
    slot_ = 0;
    while (n >= 1) {
        if (slot_ >= 1 && slot_ <= 8) {
            shiftIn(value);
        }
        ++slot_;
        --n;
    }
}

void TLegoSampleEncoder::sapienSend(uint32_t code) {
    const TimingSet timing = timingFor(code);
    clear();
    appendBits(0, timing.unitSamples * timing.headerUnits);
    // Each bit is a run of 1s (off), four or two units long when set and one unit when clear, then
    // one unit of 0s (on).
    for (uint32_t bit = timing.topBit; bit != 0; bit >>= 1) {
        appendBits(1, (code & bit) != 0 ? timing.unitSamples * timing.oneGapUnits : timing.unitSamples);
        appendBits(0, timing.unitSamples);
    }
}

std::vector<double> TLegoSampleEncoder::waveformMicroseconds(const std::vector<uint8_t>& bytes) {
    constexpr double kSampleMicroseconds = 1e6 / 115200.0;
    std::vector<int> samples;
    for (uint8_t byte : bytes) {
        samples.push_back(0);
        for (int bit = 0; bit < 8; ++bit) {
            samples.push_back((byte >> bit) & 1);
        }
        samples.push_back(1);
    }
    for (size_t i = 1; i + 1 < samples.size(); ++i) {
        if (samples[i] != samples[i - 1] && samples[i + 1] == samples[i - 1]) {
            samples[i] = samples[i - 1];
        }
    }
    // Idle "off" before the first "on" is no part of the waveform.
    const auto firstOn = std::find(samples.begin(), samples.end(), 0);
    std::vector<double> durations;
    int run = 0;
    // Every byte starts with a 0, so firstOn is the end only for empty input, which yields no
    // durations.
    for (auto it = firstOn; it != samples.end(); ++it) {
        ++run;
        if (it + 1 == samples.end() || *(it + 1) != *it) {
            durations.push_back(run * kSampleMicroseconds);
            run = 0;
        }
    }
    return durations;
}

std::vector<uint8_t> TLegoSampleEncoder::bytes() const {
    // A last byte with slot_ 0 holds nothing yet and is left out.
    const size_t count = index_ + (slot_ != 0 ? 1 : 0);
    return std::vector<uint8_t>(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(count));
}

} // namespace quillon
