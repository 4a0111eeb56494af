// The speech server's configuration file, and its phonetic definition files (the input's three parts,
// split at NUL bytes).

#include "FuzzInput.h"
#include "Lexicon.h"
#include "ServerSettings.h"

#include <stdexcept>

using namespace quillon;
using namespace quillon::phonalyx;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto& tree = fuzz::fuzzTree();
    // The three parts are the settings file and the two phonetic definition files.
    const std::vector<std::string> parts = fuzz::splitInput(data, size, 3);
    tree.write("sphinx/config-sphinx.txt", parts[0]);
    tree.write("sphinx/words.alp", parts[1]);
    tree.write("sphinx/words.alk", parts[2]);
    try {
        // The parsed settings are thrown away; only the parse is exercised.
        readServerSettings(tree.path("sphinx/config-sphinx.txt"));
    } catch (const std::runtime_error& error) {
        // Only a std::runtime_error is caught; other exception types reach the fuzzer.
        fuzz::expectNamesFile(error, tree.path("sphinx/config-sphinx.txt"));
    }
    try {
        TLexicon lexicon;
        lexicon.loadDefinitions(tree.path("sphinx/words.alp"), tree.path("sphinx/words.alk"));
        lexicon.setEspeak("", {}, false);
        // A fixed spelling and a fixed phoneme string run lookups against whatever definitions
        // were loaded.
        lexicon.fromSpelling("robosapien");
        lexicon.mapEspeakPhonemes("r_,oU_b_@_s_'a_p_i@_n");
    } catch (const std::runtime_error& error) {
        // The path given is the prefix shared by words.alp and words.alk, since either file may be
        // the one that failed.
        fuzz::expectNamesFile(error, tree.path("sphinx/words."));
    }
    return 0;
}
