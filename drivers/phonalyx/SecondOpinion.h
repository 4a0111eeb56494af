#pragma once

#include "Decoder.h"
#include "Lexicon.h"

#include <map>
#include <memory>
#include <string>

struct ngram_model_s;

namespace quillon::phonalyx {

// A large-vocabulary decoder that hears the same speech as the phrase grammar: the general English
// language model of the model package over its most frequent words and the context's own. A phrase
// list maps almost any speech onto some phrase; this decoder says what else the speech could have
// been, so that chatter can be told from a command.
class TSecondOpinion {
public:
    // arguments: the decoder's, without a language model. Keeps the vocabularySize most probable words
    // of the language model that the dictionary can pronounce. Throws std::runtime_error.
    TSecondOpinion(const TDecoderArguments& arguments, const std::string& languageModel, int vocabularySize,
                   const std::string& dictionary);
    ~TSecondOpinion();
    TSecondOpinion(const TSecondOpinion&) = delete;
    TSecondOpinion& operator=(const TSecondOpinion&) = delete;

    // The context's words that the language model knows join the vocabulary.
    void setContext(const std::map<std::string, TPronunciations>& words);
    TDecoder& decoder() { return decoder_; }
    size_t vocabularySize() const { return vocabulary_; }

private:
    TDecoder decoder_;
    ngram_model_s* model_ = nullptr;
    size_t vocabulary_ = 0;
};

} // namespace quillon::phonalyx
