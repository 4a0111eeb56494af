#pragma once

#include <string>
#include <vector>

namespace quillon {

// The pronunciations the speech server listens for, as it tells them (one phrase a line: the phrase, a
// tab, each word's phones with " . " between words), and how alike two phrases sound.
class TPhraseSounds {
public:
    struct TPhrase {
        std::string phrase;
        // Each word's phones; an empty word is one the server cannot pronounce.
        std::vector<std::vector<std::string>> words;
    };
    struct TSoundAlike {
        std::string phrase;
        // Phone edits between the two, over the longer one's phone count: 0 sounds the same, 1 nothing
        // alike.
        double distance = 1;
    };

    // Closer than this, the engine may take one phrase for the other.
    static constexpr double kTooClose = 0.25;

    explicit TPhraseSounds(const std::string& serverText);

    const std::vector<TPhrase>& phrases() const { return phrases_; }
    // The phrase's entry; nullptr when the server did not tell it.
    const TPhrase* find(const std::string& phrase) const;
    // "walk: W AO K   forward: F AO R W ER D"; "?" for a word without a pronunciation.
    static std::string describe(const TPhrase& phrase);
    // The other phrase that sounds most like this one; distance 1 when there is none.
    TSoundAlike closestTo(const std::string& phrase) const;
    static int phoneEdits(const std::vector<std::string>& a, const std::vector<std::string>& b);

private:
    std::vector<TPhrase> phrases_;
};

} // namespace quillon
