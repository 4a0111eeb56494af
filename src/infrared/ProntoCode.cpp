/*
 * Converts between Pronto hex text and carrier-cycle durations. parseProntoCode checks a learned
 * code and splits it into its once and repeat sequences, robotCodeToPronto builds such text from a
 * robot frame, and prontoMicroseconds turns a parsed sequence back into microseconds. All three
 * rest on the frequency word: multiplied by kProntoClockFactor, it gives the length of one carrier
 * cycle in microseconds.
 */
#include "ProntoCode.h"

#include "QuillonError.h"
#include "TextHelpers.h"

#include <cmath>
#include <cstdio>

namespace quillon {

namespace {

constexpr double kProntoClockFactor = 0.241246;
// 39 105 Hz, the nearest Pronto frequency to the robots' 39.2 kHz.
constexpr int kRobotFrequencyWord = 0x006A;

[[noreturn]] void raiseBadProntoCode(const std::string& why, const std::string& text) {
    throw EQuillonError("(parseProntoCode) " + why + ": " + inputExcerpt(text));
}

std::string hexWord(int value) {
    char text[8];
    // Only the low 16 bits are kept, so every word comes out as exactly four digits.
    std::snprintf(text, sizeof text, "%04X", static_cast<unsigned>(value) & 0xFFFFU);
    return text;
}

} // namespace

double TProntoCode::carrierHz() const {
    // For kRobotFrequencyWord (106), a cycle is 106 × 0.241246 ≈ 25.57 µs; a zero word would
    // divide by zero, which parseProntoCode refuses.
    return 1'000'000.0 / (frequencyWord * kProntoClockFactor);
}

double TProntoCode::cycleMicroseconds() const {
    return frequencyWord * kProntoClockFactor;
}

TProntoCode parseProntoCode(const std::string& text) {
    std::vector<int> words;
    for (const std::string& word : Split(text, ' ', false)) {
        // Each word must be exactly four hex digits, so stoi below cannot fail or go above FFFF;
        // empty text gives no words and fails the next check.
        if (word.size() != 4 || word.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
            raiseBadProntoCode("not a word of four hex digits (" + inputExcerpt(word, 40) + ")", text);
        }
        words.push_back(std::stoi(word, nullptr, 16));
    }
    if (words.size() < 4 || words[0] != 0) {
        raiseBadProntoCode("not a learned code", text);
    }
    TProntoCode code;
    code.frequencyWord = words[1];
    // words[2] and words[3] count on/off pairs, hence the doubling. For example, "0000 006A 0000
    // 0001 0010 0020" has no once pairs and one repeat pair, {16, 32}.
    const size_t onceCount = 2 * static_cast<size_t>(words[2]);
    const size_t repeatCount = 2 * static_cast<size_t>(words[3]);
    if (code.frequencyWord == 0) {
        raiseBadProntoCode("no carrier frequency", text);
    }
    // A code with no durations at all is refused even when the counts agree.
    if (words.size() != 4 + onceCount + repeatCount || onceCount + repeatCount == 0) {
        raiseBadProntoCode("the burst counts do not match the durations", text);
    }
    code.once.assign(words.begin() + 4, words.begin() + 4 + static_cast<std::ptrdiff_t>(onceCount));
    code.repeat.assign(words.begin() + 4 + static_cast<std::ptrdiff_t>(onceCount), words.end());
    return code;
}

std::string robotCodeToPronto(const TRobotIrCode& code, int gapMs) {
    TProntoCode pronto;
    pronto.frequencyWord = kRobotFrequencyWord;
    const double cycle = pronto.cycleMicroseconds();
    std::vector<int> cycles;
    for (int units : robotFrameUnits(code)) {
        // At 25.57 µs per cycle, the 8-unit header (6666.7 µs) becomes 261 cycles and a 1-unit
        // span becomes 33.
        cycles.push_back(static_cast<int>(std::lround(units * kRobotTimeUnitMicroseconds / cycle)));
    }
    // The gap closes the last pair, so the frame's odd count of units plus the gap makes whole
    // pairs: an 8-bit code gives 17 + 1 values, written as 0009 repeat pairs after a 0000 once
    // count.
    cycles.push_back(static_cast<int>(std::lround(gapMs * 1000.0 / cycle)));
    std::string text =
        "0000 " + hexWord(pronto.frequencyWord) + " 0000 " + hexWord(static_cast<int>(cycles.size() / 2));
    for (int value : cycles) {
        text += " " + hexWord(value);
    }
    return text;
}

std::vector<double> prontoMicroseconds(const TProntoCode& code, const std::vector<int>& sequence) {
    std::vector<double> microseconds;
    for (int cycles : sequence) {
        microseconds.push_back(cycles * code.cycleMicroseconds());
    }
    return microseconds;
}

} // namespace quillon
