#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

namespace quillon::phonalyx {

// One word's pronunciations, each a blank-separated string of the model's phones.
using TPronunciations = std::vector<std::string>;

// Finds pronunciations for the words of a context, in this order: our own word list (.alk), the full
// pronouncing dictionary, espeak-ng's phonemes mapped onto the model's phone set (.alp), and last our
// spelling rules (.alk), so that a word is never without one.
class TLexicon {
public:
    // Throws std::runtime_error naming the file and line.
    void loadDefinitions(const std::string& alpPath, const std::string& alkPath);
    void clearDefinitions();
    bool definitionsLoaded() const { return loaded_; }

    void setDictionary(const std::string& path) { dictionary_ = path; }
    // An empty program switches espeak-ng off. Words missing from the dictionaries take espeak-ng's
    // pronunciation in the first voice; every word also gets each voice's pronunciation as a variant
    // when it differs from those it has (accents the dictionary does not cover).
    void setEspeak(const std::string& program, const std::vector<std::string>& voices, bool variants);

    // Words in lower case. notes receives one line for each word not found in the dictionaries.
    std::map<std::string, TPronunciations> pronounce(const std::set<std::string>& words,
                                                     std::string& notes) const;

    // Pronunciations of many words in one run of espeak-ng.
    std::map<std::string, std::string> fromEspeak(const std::set<std::string>& words,
                                                  const std::string& voice) const;
    std::string fromSpelling(const std::string& word) const;
    // espeak-ng's phoneme text ("r_,oU_b_@_s_'a_p_i@_n") in the model's phones.
    std::string mapEspeakPhonemes(const std::string& phonemes) const;

    const std::set<std::string>& phones() const { return phones_; }

private:
    std::map<std::string, TPronunciations> dictionaryEntries(const std::set<std::string>& words) const;
    std::string validPhones(const std::vector<std::string>& phones) const;

    bool loaded_ = false;
    std::set<std::string> phones_;
    std::map<std::string, std::vector<std::string>> espeakToModel_;
    std::map<std::string, TPronunciations> ownWords_;
    // Letter groups and their phones, longest group first.
    std::vector<std::pair<std::string, std::vector<std::string>>> spellingRules_;
    std::string dictionary_;
    std::string espeakProgram_;
    std::vector<std::string> espeakVoices_;
    bool espeakVariants_ = false;
};

} // namespace quillon::phonalyx
