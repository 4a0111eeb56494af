#pragma once

#include <optional>
#include <string_view>
#include <vector>

namespace quillon::uuirt {

// A learned Pronto hex code: "0000 FFFF NNNN RRRR" then durations in carrier cycles, on and off
// alternating; the NNNN pairs are sent once, the RRRR pairs on every repeat.
struct ProntoSignal {
    int frequencyWord = 0;
    std::vector<int> once;
    std::vector<int> repeat;

    // Anything but a well-formed learned code (4-digit hex words, counts matching, non-zero
    // frequency word) gives nothing.
    static std::optional<ProntoSignal> parse(std::string_view text);

    double carrierHz() const;
    double cycleMicroseconds() const;
};

} // namespace quillon::uuirt
