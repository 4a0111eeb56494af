#pragma once

#include "DecodingHelper.h"
#include "Endpointer.h"
#include "Lexicon.h"
#include "NoiseSuppressor.h"
#include "ServerSettings.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quillon::phonalyx {

// One phrase of a context as the program passes it ("WALK_FORWARD +NOISE+"): the name the server
// reports, the words it listens for, and whether noise may follow it.
struct TPhrase {
    std::string name;
    std::vector<std::string> words;
    bool noiseAfter = false;
};

// "A_B +NOISE+,C" into phrases; blanks and "_" separate words, which are kept in lower case with
// letters, digits and apostrophes only. Throws std::runtime_error for a list without a phrase.
std::vector<TPhrase> parsePhraseList(const std::string& commaSeparated);

// What the last utterance came to and what it was judged on, for the trace, the audio log and the
// decision log that the settings are tuned from.
struct TUtteranceReport {
    std::string hypothesis;
    std::string text;
    // The phrase the grammar heard, whether or not it was accepted.
    std::string phrase;
    int speechMs = 0;
    int frames = 0;
    int phones = 0;
    // Acoustic score per frame of the phrase minus that of the free phone loop (log base 1.0001).
    double confidence = 0;
    // The same against the second opinion, and the second opinion's words.
    double languageConfidence = 0;
    std::string languageWords;
    // Of the phrase's words, how many the second opinion heard in the same order; its other words.
    int wordsMatched = 0;
    int wordsExtra = 0;
    // Score per frame of the best hypothesis over the best one naming other words.
    double margin = 0;
    double framesPerPhone = 0;
    // The same over the frames the grammar's words take, without silences and fillers.
    double wordFramesPerPhone = 0;
    // Share of the speech frames that were voiced.
    double voiced = 0;
    // The room's background level when the utterance was decided (dB).
    double background = 0;
    bool rejected = false;
    std::string reason;
};

class TDecoder;
class TSecondOpinion;

// PocketSphinx behind the server: a decoder restricted to the context's phrases and, for rejection, others
// that hear the same audio: a free loop of phones, and optionally a second opinion from the general
// English language model (TSecondOpinion). Each utterance feeds them all from shortly before the start
// of speech to its end, found by the endpointer. Audio arrives at 8000 samples per second and reaches the
// 16 kHz model zero-stuffed: every sample doubled and followed by a zero, which recognised better than
// interpolating resamplers (the mirrored image above 4 kHz looks to the model more like the missing band
// than an empty band does). The decoders live as long as the engine, so that the cepstral mean follows
// the speaker and the room from one utterance to the next.
class TRecogniser {
public:
    // Throws std::runtime_error with the decoder's own complaint.
    explicit TRecogniser(const TServerSettings& settings);
    ~TRecogniser();
    TRecogniser(const TRecogniser&) = delete;
    TRecogniser& operator=(const TRecogniser&) = delete;

    // Replaces the context. Words get pronunciations from the lexicon; notes lists those that were
    // not in its dictionaries. Throws std::runtime_error.
    void setContext(const std::vector<TPhrase>& phrases, const TLexicon& lexicon, std::string& notes);
    // The context's grammar and the pronunciations used, as contextPath + ".fsg" and ".dict", for whoever
    // wants to see them; each file is replaced whole. Throws std::runtime_error when one cannot be written.
    void writeContextFiles(const std::string& contextPath) const;
    bool hasContext() const { return !phrases_.empty(); }

    // Narrower beams: faster, a little less accurate. Rebuilds the decoders.
    void setSpeedBoost(bool on);
    bool speedBoost() const { return speedBoost_; }
    // 0 switches the phone loop off. Rebuilds the decoders when the loop comes or goes.
    void setRejectionThreshold(double threshold);

    TEndpointer& endpointer() { return endpointer_; }

    void beginUtterance(int silenceMs, int failsafeMs);
    // 1 complete, -1 too long, 0 keep feeding.
    int processAudio(const int16_t* samples, int count);
    // The phrase's name, or empty when nothing of the context was said.
    std::string endUtterance();
    bool utteranceOpen() const { return open_; }
    // The cepstral mean the decoders have learnt from the speaker and the room, to start the next engine
    // from; heardSpeech tells whether it is learnt or still the configuration's.
    std::vector<float> cepstralMean() const;
    void setCepstralMean(const std::vector<float>& mean);
    bool heardSpeech() const { return heardSpeech_; }
    const TUtteranceReport& lastReport() const { return report_; }
    // Appends a line of the decision and its grounds for every utterance to the file; empty stops.
    void setDecisionLog(const std::string& fileName);
    // The audio of the utterance at 8000 samples per second, from just before the speech to its end.
    const std::vector<int16_t>& utteranceAudio() const { return utteranceAudio_; }

private:
    void buildDecoders();
    std::vector<TDecoder*> decoders() const;
    void applyContext();
    // Ends the utterance on both decoders when one is open.
    void endDecoding();
    void startDecoding();
    void feed(const int16_t* samples, size_t count);
    std::string decide();
    // Phones of the grammar's best path.
    // The phones of the best path's words and the frames those words take (silences and fillers
    // left out), in one walk of the path.
    struct TPathLength {
        int phones = 0;
        int wordFrames = 0;
    };
    TPathLength pathLength() const;
    // Which rule rejects the phrase heard, or empty.
    std::string rejection(size_t phraseWords) const;
    // Whether the quiet after the speech has reached a point where an early end is looked at.
    bool earlyEndDue() const;
    // The grammar's best path so far is a whole phrase, no longer phrase goes on from its words, and
    // its last word has ended: the utterance may end before the silence interval.
    bool phraseComplete() const;
    void logDecision() const;

    TServerSettings settings_;
    bool speedBoost_ = false;
    std::unique_ptr<TDecoder> grammar_;
    std::unique_ptr<TDecoder> loop_;
    std::unique_ptr<TSecondOpinion> second_;
    // Decodes the phone loop beside the grammar; declared after the decoders, so it ends first.
    TDecodingHelper helper_;
    std::vector<TPhrase> phrases_;
    // Words of the context and their pronunciations, kept to rebuild the decoders.
    std::map<std::string, TPronunciations> pronunciations_;
    // Words in lower case joined by blanks, to the phrase's name.
    std::map<std::string, std::string> phraseByWords_;

    TEndpointer endpointer_;
    std::unique_ptr<TNoiseSuppressor> suppressor_;
    std::array<int16_t, TEndpointer::kFrameSamples> suppressed_{};
    bool open_ = false;
    bool decoding_ = false;
    bool heardSpeech_ = false;
    int status_ = 0;
    std::vector<int16_t> carry_;
    std::vector<int16_t> preRoll_;
    std::vector<int16_t> utteranceAudio_;
    std::vector<int16_t> upsampled_;
    int previousSample_ = 0;
    TUtteranceReport report_;
    std::string decisionLog_;
};

} // namespace quillon::phonalyx
