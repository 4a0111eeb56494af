#pragma once

#include "Lexicon.h"
#include "ServerSettings.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

struct cmd_ln_s;
struct ps_decoder_s;
struct fsg_model_s;

namespace quillon::phonalyx {

// Silences ("<sil>") and fillers ("[NOISE]", "+SPN+") of a path, which are no words.
inline bool isFillerOrSilence(const std::string& word) {
    return word.empty() || word.front() == '[' || word.front() == '<' || word.front() == '+';
}

// Sends the decoders' messages to our trace and keeps the last error for failure texts.
void routeDecoderMessages();
// The decoder's last error message, "no reason given" when it left none; clears it.
std::string takeDecoderError();
// Later arguments win: the earlier ones of the same name are dropped (the parser refuses duplicates).
TDecoderArguments lastWins(const TDecoderArguments& arguments);

// One PocketSphinx decoder with its configuration. Throws std::runtime_error with the decoder's own
// complaint when it cannot start.
class TDecoder {
public:
    explicit TDecoder(const TDecoderArguments& arguments);
    ~TDecoder();
    TDecoder(const TDecoder&) = delete;
    TDecoder& operator=(const TDecoder&) = delete;

    ps_decoder_s* get() const { return decoder_; }

    // Words it does not know yet; variants after the first become "word(2)", "word(3)" ...
    void addWords(const std::map<std::string, TPronunciations>& pronunciations);
    // Takes over the grammar and makes it the active search.
    void useGrammar(fsg_model_s* grammar);

    // The best path as "word[first-last frame score]" items, for the trace.
    std::string segments() const;
    // Words of the best path without fillers and silences, variants as their word.
    std::vector<std::string> words() const;
    // Sum of the acoustic scores of the best path and the frames decoded.
    std::pair<double, int> acousticScore() const;

    // The running cepstral mean, which follows the speaker and the room from utterance to utterance.
    std::vector<float> cepstralMean() const;
    void setCepstralMean(const std::vector<float>& mean);

private:
    cmd_ln_s* config_ = nullptr;
    ps_decoder_s* decoder_ = nullptr;
};

} // namespace quillon::phonalyx
