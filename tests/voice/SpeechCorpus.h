#pragma once

#include "TextHelpers.h"

#include <string>
#include <vector>

namespace quillon::testing {

// Spoken test material made with espeak-ng and sox by tools/speech/make-utterances: robot phrases in
// several voices, speeds and pitches, ordinary sentences that are no command, and noise clips. Files
// are kept in a folder and made again only when missing.
class TSpeechCorpus {
public:
    enum class TKind { MultiWord, SingleWord, OutOfList, Noise };

    struct TUtterance {
        std::string name;
        TKind kind = TKind::MultiWord;
        // What the server should answer: the phrase as the program passes it, or empty.
        std::string expected;
        std::string spoken;
        // The espeak-ng voice with its variant, and the background noise mixed in, if any.
        std::string voice;
        std::string background;
        std::string rawFile;
        // Sample index at which the speech (or the clip) ends.
        int speechEnd = 0;
    };

    explicit TSpeechCorpus(std::string folder);

    // Phrases as the voice control window passes them to the server: blanks become "_".
    static TDynamicStringArray phraseNames(const TDynamicStringArray& phrases);
    // The phrases of a shipped robot, from its command database beside the program.
    static TDynamicStringArray robotPhrases(const std::string& codesFolder, const std::string& robotName);

    // Each phrase renditions times in voices taken in turn; every > 1 keeps one phrase in every.
    void addPhrases(const std::string& prefix, const TDynamicStringArray& phrases, int renditions,
                    int every = 1);
    // One utterance of text in the voice'th voice of the rotation, expected to come back as expected.
    void addSpoken(const std::string& name, const std::string& text, const std::string& expected,
                   int voice = 0);
    void addOutOfList(int count);
    void addNoise(int count);
    // Runs the generator; throws std::runtime_error when it fails.
    void generate(const std::string& generator);

    const std::vector<TUtterance>& utterances() const { return utterances_; }
    const TUtterance& utterance(const std::string& name) const;
    static const char* kindName(TKind kind);

private:
    void add(TUtterance utterance, const std::string& listLine);

    std::string folder_;
    std::vector<TUtterance> utterances_;
    std::vector<std::string> listLines_;
    int voiceTurn_ = 0;
};

} // namespace quillon::testing
