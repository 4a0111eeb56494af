#include "DotxRawFrame.h"

#include "ProntoSignal.h"

#include <algorithm>
#include <cmath>

namespace quillon::uuirt {

namespace {

constexpr std::uint8_t kDotxRaw = 0x36;
// The carrier byte is the carrier period in steps of 0.4 us; bit 7 would mean unmodulated.
constexpr double kCarrierStepMicroseconds = 0.4;
constexpr int kMaxCarrierByte = 0x7F;
// Durations of 128 periods and more take two bytes, 15 bits at most.
constexpr int kMaxPeriods = 32767;
constexpr int kOneByteLimit = 127;
// Hosts sending single frames leave these at 1 and 0.
constexpr std::uint8_t kRepeatByte = 1;
constexpr std::size_t kHeaderAfterLength = 5; // carrier repeat gap_hi gap_lo nbytes
constexpr std::size_t kMaxLengthByte = 255;

void appendPeriods(std::vector<std::uint8_t>& data, long periods) {
    // A zero would end the train early on the device: the shortest duration is one period.
    const int value = static_cast<int>(std::clamp<long>(periods, 1, kMaxPeriods));
    if (value <= kOneByteLimit) {
        data.push_back(static_cast<std::uint8_t>(value));
    } else {
        data.push_back(static_cast<std::uint8_t>((value >> 8) | 0x80));
        data.push_back(static_cast<std::uint8_t>(value & 0xFF));
    }
}

} // namespace

std::optional<DotxRawFrame> DotxRawFrame::fromSequence(const std::vector<int>& cycles, int frequencyWord) {
    if (cycles.size() < 2 || cycles.size() % 2 != 0 || frequencyWord <= 0) {
        return std::nullopt;
    }
    ProntoSignal clock;
    clock.frequencyWord = frequencyWord;
    const long carrier = std::lround(1.0 / (kCarrierStepMicroseconds * 1e-6 * clock.carrierHz()));
    if (carrier < 1 || carrier > kMaxCarrierByte) {
        return std::nullopt;
    }
    // Both count carrier periods, but the device's period is rounded to 0.4 us steps.
    const double scale =
        clock.cycleMicroseconds() / (kCarrierStepMicroseconds * static_cast<double>(carrier));

    std::vector<std::uint8_t> data;
    for (std::size_t i = 0; i + 1 < cycles.size(); ++i) {
        appendPeriods(data, std::lround(cycles[i] * scale));
    }
    const std::size_t length = kHeaderAfterLength + data.size() + 1;
    if (length > kMaxLengthByte) {
        return std::nullopt;
    }

    DotxRawFrame frame;
    frame.bytes_ = {
        kDotxRaw, static_cast<std::uint8_t>(length),     static_cast<std::uint8_t>(carrier), kRepeatByte, 0,
        0,        static_cast<std::uint8_t>(data.size())};
    frame.bytes_.insert(frame.bytes_.end(), data.begin(), data.end());
    unsigned sum = 0;
    for (const std::uint8_t byte : frame.bytes_) {
        sum += byte;
    }
    frame.bytes_.push_back(static_cast<std::uint8_t>((0x100 - (sum & 0xFF)) & 0xFF));

    double totalCycles = 0;
    for (const int c : cycles) {
        totalCycles += c;
    }
    frame.duration_ = std::chrono::microseconds(std::lround(totalCycles * clock.cycleMicroseconds()));
    return frame;
}

} // namespace quillon::uuirt
