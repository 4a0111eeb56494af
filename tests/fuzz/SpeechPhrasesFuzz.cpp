// The speech server's phrase list as the program passes it, and the pronunciations of its words from
// the factory phonetic files (no dictionary, no espeak-ng: those are other programs' input).

#include "Lexicon.h"
#include "Recogniser.h"

#include <cstdint>
#include <set>
#include <stdexcept>

using namespace quillon::phonalyx;

namespace {

const TLexicon& factoryLexicon() {
    static const TLexicon lexicon = [] {
        TLexicon loaded;
        const std::string folder = std::string(QUILLON_SOURCE_DIR) + "/drivers/phonalyx/";
        loaded.loadDefinitions(folder + "cmudict.0.6d.alp", folder + "cmudict.0.6d.alk");
        loaded.setEspeak("", {}, false);
        return loaded;
    }();
    return lexicon;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::set<std::string> words;
    try {
        for (const TPhrase& phrase : parsePhraseList(text)) {
            words.insert(phrase.words.begin(), phrase.words.end());
        }
    } catch (const std::runtime_error&) {
        return 0;
    }
    std::string notes;
    factoryLexicon().pronounce(words, notes);
    factoryLexicon().mapEspeakPhonemes(text);
    return 0;
}
