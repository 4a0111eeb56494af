#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

namespace quillon::uuirt {

// One DOTXRAW command: 36 len carrier repeat gap_hi gap_lo nbytes data... checksum, built from a
// Pronto sequence (on/off pairs in carrier cycles). The sequence's last off-duration is the
// gap before the next frame: it is not sent, it only spaces repeats.
class DotxRawFrame {
public:
    // Nothing when the carrier cannot be expressed (below about 19.7 kHz) or the frame is too long
    // for the command's length byte.
    static std::optional<DotxRawFrame> fromSequence(const std::vector<int>& cycles, int frequencyWord);

    const std::vector<std::uint8_t>& bytes() const { return bytes_; }
    std::uint8_t carrier() const { return bytes_[2]; }
    // The whole sequence on the air, trailing gap included.
    std::chrono::microseconds duration() const { return duration_; }

private:
    std::vector<std::uint8_t> bytes_;
    std::chrono::microseconds duration_{0};
};

} // namespace quillon::uuirt
