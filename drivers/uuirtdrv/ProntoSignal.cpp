/*
 * Parses a learned Pronto hex code into its frequency word and its once and repeat duration lists,
 * and converts the frequency word to a carrier frequency and a cycle length. The text is first
 * split on whitespace into 4-digit hex words. parse then checks the header and that the word count
 * matches the pair counts before slicing the durations.
 */
#include "ProntoSignal.h"

namespace quillon::uuirt {

namespace {

// The Pronto frequency word counts periods of this clock (one cycle = word x 0.241246 us).
constexpr double kProntoClockHz = 4145146.0;

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

std::optional<std::vector<int>> words(std::string_view text) {
    std::vector<int> result;
    std::size_t i = 0;
    while (i < text.size()) {
        if (isSpace(text[i])) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < text.size() && !isSpace(text[end])) {
            ++end;
        }
        // Every word must be exactly four hex digits, giving 0 to 65535; any longer or shorter
        // token rejects the whole text.
        if (end - i != 4) {
            return std::nullopt;
        }
        int value = 0;
        for (std::size_t k = i; k < end; ++k) {
            const int digit = hexDigit(text[k]);
            if (digit < 0) {
                return std::nullopt;
            }
            value = value * 16 + digit;
        }
        result.push_back(value);
        i = end;
    }
    return result;
}

} // namespace

std::optional<ProntoSignal> ProntoSignal::parse(std::string_view text) {
    const std::optional<std::vector<int>> all = words(text);
    if (!all || all->size() < 4) {
        return std::nullopt;
    }
    const std::vector<int>& w = *all;
    // 0000 is the learned (modulated) format, the only one we send.
    if (w[0] != 0 || w[1] == 0) {
        return std::nullopt;
    }
    const std::size_t oncePairs = static_cast<std::size_t>(w[2]);
    const std::size_t repeatPairs = static_cast<std::size_t>(w[3]);
    // Zero pairs in all is refused; for example, counts 0002 and 0001 need 4 + 2 × 3 = 10 words.
    if (oncePairs + repeatPairs == 0 || w.size() != 4 + 2 * (oncePairs + repeatPairs)) {
        return std::nullopt;
    }
    ProntoSignal signal;
    signal.frequencyWord = w[1];
    const auto onceEnd = w.begin() + 4 + static_cast<std::ptrdiff_t>(2 * oncePairs);
    signal.once.assign(w.begin() + 4, onceEnd);
    signal.repeat.assign(onceEnd, w.end());
    return signal;
}

double ProntoSignal::carrierHz() const {
    // Frequency word 0x6D (109) gives 4145146 / 109 ≈ 38029 Hz; parse keeps the word non-zero.
    return kProntoClockHz / frequencyWord;
}

double ProntoSignal::cycleMicroseconds() const {
    return frequencyWord * 1e6 / kProntoClockHz;
}

} // namespace quillon::uuirt
