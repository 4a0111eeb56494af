#include "SecondOpinion.h"

#include "ServerTrace.h"

#include <algorithm>
#include <fstream>
#include <pocketsphinx.h>
#include <set>
#include <sphinxbase/ngram_model.h>
#include <stdexcept>
#include <utility>
#include <vector>

namespace quillon::phonalyx {

namespace {

constexpr const char* kSearch = "general";

// The dictionary's pronunciations of the wanted words, in one pass over the file.
std::map<std::string, TPronunciations> dictionaryEntries(const std::string& path,
                                                         const std::set<std::string>& wanted) {
    std::map<std::string, TPronunciations> result;
    std::ifstream in(path);
    if (!in) {
        throw std::runtime_error("Pronouncing dictionary not found: " + path);
    }
    std::string line;
    while (std::getline(in, line)) {
        const auto blank = line.find_first_of(" \t");
        if (blank == std::string::npos) {
            continue;
        }
        const std::string word = line.substr(0, std::min(blank, line.find('(')));
        if (wanted.count(word) != 0) {
            const auto phones = line.find_first_not_of(" \t", blank);
            if (phones != std::string::npos) {
                result[word].push_back(line.substr(phones));
            }
        }
    }
    return result;
}

} // namespace

TSecondOpinion::TSecondOpinion(const TDecoderArguments& arguments, const std::string& languageModel,
                               int vocabularySize, const std::string& dictionary)
    : decoder_(arguments) {
    ps_decoder_t* ps = decoder_.get();
    model_ = ngram_model_read(ps_get_config(ps), languageModel.c_str(), NGRAM_AUTO, ps_get_logmath(ps));
    if (model_ == nullptr) {
        throw std::runtime_error("The language model " + languageModel +
                                 " could not be read: " + takeDecoderError());
    }
    // The most probable words: the decoder's time grows with its vocabulary, and everyday speech is
    // made of common words.
    std::vector<std::pair<int32, std::string>> unigrams;
    // The first count is that of the unigrams: the vocabulary.
    const int32 size = static_cast<int32>(ngram_model_get_counts(model_)[0]);
    for (int32 id = 0; id < size; ++id) {
        const char* word = ngram_word(model_, id);
        if (word != nullptr && word[0] != '\0' && word[0] != '<') {
            int32 used = 0;
            unigrams.emplace_back(ngram_ng_score(model_, id, nullptr, 0, &used), word);
        }
    }
    std::sort(unigrams.begin(), unigrams.end(),
              [](const auto& a, const auto& b) { return a.first > b.first; });
    std::set<std::string> wanted;
    for (const auto& [score, word] : unigrams) {
        if (wanted.size() >= static_cast<size_t>(std::max(vocabularySize, 0))) {
            break;
        }
        wanted.insert(word);
    }
    const std::map<std::string, TPronunciations> entries = dictionaryEntries(dictionary, wanted);
    vocabulary_ = entries.size();
    trace("second opinion: " + std::to_string(vocabulary_) + " words of " + std::to_string(unigrams.size()) +
          ", least probable kept: " + (wanted.empty() ? std::string() : *wanted.rbegin()));
    decoder_.addWords(entries);
    setContext({});
}

TSecondOpinion::~TSecondOpinion() {
    ngram_model_free(model_);
}

void TSecondOpinion::setContext(const std::map<std::string, TPronunciations>& words) {
    // Only words the language model knows: words added to this kind of model are not looked up safely.
    // A phrase word it lacks (a robot's name) the decoder cannot say, which only makes the phrase look
    // better beside it.
    std::map<std::string, TPronunciations> known;
    for (const auto& [word, variants] : words) {
        if (ngram_wid(model_, word.c_str()) != ngram_unknown_wid(model_)) {
            known.emplace(word, variants);
        }
    }
    decoder_.addWords(known);
    ps_decoder_t* ps = decoder_.get();
    if (ps_set_lm(ps, kSearch, model_) < 0 || ps_set_search(ps, kSearch) < 0) {
        throw std::runtime_error("The language model was refused: " + takeDecoderError());
    }
}

} // namespace quillon::phonalyx
