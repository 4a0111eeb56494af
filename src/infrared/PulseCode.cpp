/*
 * Reads and writes the text form of a pulse code and builds one from a robot frame. parsePulseCode
 * checks the fields in order and raises through raiseBadPulseCode with an excerpt of the input.
 * toString writes the same layout that parsePulseCode reads.
 */
#include "PulseCode.h"

#include "QuillonError.h"
#include "TextHelpers.h"

#include <charconv>
#include <cmath>

namespace quillon {

namespace {

[[noreturn]] void raiseBadPulseCode(const std::string& why, const std::string& text) {
    throw EQuillonError("(parsePulseCode) " + why + ": " + inputExcerpt(text));
}

// A decimal number that fits 32 bits; nothing else (no sign, no spaces).
bool parseNumber(std::string_view digits, uint32_t& value) {
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // from_chars into an unsigned type takes no minus sign and reports values beyond 32 bits as
    // out of range; the end check refuses trailing text such as "12a".
    return !digits.empty() && error == std::errc() && end == digits.data() + digits.size();
}

} // namespace

uint64_t TPulseCode::frameMicroseconds() const {
    uint64_t total = 0;
    // Summed in 64 bits, so many long 32-bit durations cannot overflow the total.
    for (const uint32_t duration : durations) {
        total += duration;
    }
    return total;
}

std::string TPulseCode::toString() const {
    std::string text = std::to_string(carrierHz) + " " + std::to_string(gapMs);
    for (size_t i = 0; i < durations.size(); ++i) {
        // Even positions are pulses: {6667, 833, 833} becomes " +6667 -833 +833".
        text += (i % 2 == 0 ? " +" : " -") + std::to_string(durations[i]);
    }
    return text;
}

TPulseCode parsePulseCode(const std::string& text) {
    const TDynamicStringArray words = Split(text, ' ', false);
    if (words.size() < 3) {
        raiseBadPulseCode("a carrier, a gap and at least one pulse are needed", text);
    }
    TPulseCode code;
    uint32_t gap = 0;
    if (!parseNumber(words[0], code.carrierHz)) {
        raiseBadPulseCode("the carrier is not a number of hertz (" + words[0] + ")", text);
    }
    // A carrier of 0 is accepted; the gap is limited to 10 000 ms.
    if (!parseNumber(words[1], gap) || gap > 10'000) {
        raiseBadPulseCode("the gap is not a number of milliseconds (" + words[1] + ")", text);
    }
    code.gapMs = static_cast<int>(gap);
    for (size_t i = 2; i < words.size(); ++i) {
        const std::string& word = words[i];
        // The sign a word needs follows from its position: the first duration is a pulse, then
        // pulse and space alternate; a zero duration is refused.
        const char sign = (i - 2) % 2 == 0 ? '+' : '-';
        uint32_t duration = 0;
        if (word.size() < 2 || word[0] != sign || !parseNumber(std::string_view(word).substr(1), duration) ||
            duration == 0) {
            raiseBadPulseCode(std::string("expected a ") + (sign == '+' ? "pulse" : "space") + " like " +
                                  sign + "833, not " + word,
                              text);
        }
        code.durations.push_back(duration);
    }
    // An even count ends on a space, as in "39200 50 +6667 -833".
    if (code.durations.size() % 2 == 0) {
        raiseBadPulseCode("the durations must end with a pulse", text);
    }
    return code;
}

TPulseCode robotCodeToPulses(const TRobotIrCode& code, int gapMs) {
    TPulseCode pulses;
    pulses.carrierHz = kRobotCarrierHz;
    pulses.gapMs = gapMs;
    for (const int units : robotFrameUnits(code)) {
        // One unit is about 833.33 µs, so 8 units round to 6667, 1 unit to 833 and 4 units to
        // 3333.
        pulses.durations.push_back(static_cast<uint32_t>(std::lround(units * kRobotTimeUnitMicroseconds)));
    }
    return pulses;
}

} // namespace quillon
