#pragma once

#include "TextHelpers.h"

#include <string>
#include <vector>

namespace quillon::testbed {

// Spoken test material made by tools/speech/make-utterances with several synthesisers (espeak-ng's
// formant voices; flite's and festival's voices built from recorded speech) and sox: robot phrases,
// sentences that are no command, near misses made from the phrases, and noise clips, clean or rendered
// under the conditions of a room (reverberation, noise, a voice or music underneath, a child's pitch, a
// telephone-band microphone, hurried speech...). The voices, sentences, near misses, conditions and noises
// are the lists in tools/speech/corpus, each entry in one half: "tuning" (where settings are chosen) or
// "test" (where they are proven). Files are kept in a folder and made again only when missing.
class TSpeechCorpus {
public:
    enum class TKind { MultiWord, SingleWord, OutOfList, Noise };

    struct TVoice {
        std::string half;
        std::string synthesiser;
        std::string name;
        std::string speed;
        std::string pitch;
        // "flite:rms", with "@1.2" when not at its usual speed: one line of the tables.
        std::string label() const;
        // From recorded speech (flite, festival) rather than formant synthesis.
        bool recorded() const { return synthesiser != "espeak-ng"; }
    };

    struct TUtterance {
        std::string name;
        TKind kind = TKind::MultiWord;
        // What the server should answer: the phrase as the program passes it, or empty.
        std::string expected;
        std::string spoken;
        std::string half;
        TVoice voice;
        // Out-of-list sentences: everyday, near-miss, word, changed word or in a sentence.
        std::string sentenceKind;
        // The robot (prefix) whose phrases it says or nearly says; empty for what is no robot's.
        std::string robot;
        // The background noise mixed in, if any.
        std::string background;
        // The room condition it is rendered under; empty for clean speech.
        std::string condition;
        std::string rawFile;
        // Sample index at which the speech (or the clip) ends.
        int speechEnd = 0;
    };

    // A room, background, microphone or speaker of conditions.txt.
    struct TCondition {
        std::string half;
        std::string name;
        // Its line's effects and background: a condition changed in the list makes new files.
        std::string definition;
    };

    // listFolder holds voices.txt, sentences.txt, near-misses.txt, conditions.txt and noises.txt; empty
    // for tools/speech/corpus.
    explicit TSpeechCorpus(std::string folder, std::string listFolder = {});

    // Phrases as the voice control window passes them to the server: blanks become "_".
    static TDynamicStringArray phraseNames(const TDynamicStringArray& phrases);
    // The phrases of a shipped robot, from its command database beside the program.
    static TDynamicStringArray robotPhrases(const std::string& codesFolder, const std::string& robotName);

    // The half's voices, optionally of one synthesiser only; throws when the lists cannot be read.
    std::vector<TVoice> voices(const std::string& half, const std::string& synthesiser = {}) const;
    std::vector<TCondition> conditions(const std::string& half) const;
    // Every phrase (or every every'th) in each of the voices; with conditions, each of those utterances
    // rendered under one of them, taken in turn.
    void addPhrases(const std::string& prefix, const TDynamicStringArray& phrases,
                    const std::vector<TVoice>& voices, int every = 1,
                    const std::vector<TCondition>& conditions = {});
    // The half's out-of-list sentences (or every every'th), each in voicesEach of the voices, taken in
    // turn: recorded and formant voices alternate when both are given. With conditions, each under one
    // of them in turn.
    void addOutOfList(const std::string& half, const std::vector<TVoice>& voices, int voicesEach = 2,
                      int every = 1, const std::vector<TCondition>& conditions = {});
    // Near misses of a robot's phrases: each multi-word phrase with one word changed to a common word
    // of the half, and each phrase inside one of the half's ordinary sentences; the voices taken in turn,
    // clean and under each of the conditions in turn. Their sentence kind is "changed word" or
    // "in a sentence"; they belong to the robot as its phrases do (prefix).
    void addNearMisses(const std::string& prefix, const TDynamicStringArray& phrases, const std::string& half,
                       const std::vector<TVoice>& voices, const std::vector<TCondition>& conditions,
                       int every = 1);
    void addNoise(const std::string& half, int every = 1);
    // One utterance of text in the voice'th of a few fixed espeak-ng voices, expected to come back as
    // expected.
    void addSpoken(const std::string& name, const std::string& text, const std::string& expected,
                   int voice = 0);
    // The same in a voice of the lists.
    void addSpoken(const std::string& name, const std::string& text, const std::string& expected,
                   const TVoice& voice);
    // Runs the generator; throws std::runtime_error when it fails.
    void generate(const std::string& generator);

    const std::vector<TUtterance>& utterances() const { return utterances_; }
    const TUtterance& utterance(const std::string& name) const;
    static const char* kindName(TKind kind);

private:
    void add(TUtterance utterance);
    // Names the condition the utterance is rendered under.
    static void renderUnder(TUtterance& utterance, const TCondition& condition);
    // The same with the next of the conditions, taken in turn over all the corpus adds; none when empty.
    void renderUnderNext(TUtterance& utterance, const std::vector<TCondition>& conditions);

    std::string folder_;
    std::string listFolder_;
    std::vector<TUtterance> utterances_;
    int turn_ = 0;
    int conditionTurn_ = 0;
};

} // namespace quillon::testbed
