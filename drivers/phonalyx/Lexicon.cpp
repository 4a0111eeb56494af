/*
 * Reads two definition files into a phone set, a map from espeak-ng phonemes to those phones, the
 * user's own word pronunciations and spelling rules, and then uses them to find pronunciations for
 * a set of words. pronounce tries the own words first, then one pass over the dictionary file,
 * then espeak-ng run as a child process for each voice, and last the spelling rules. Every source
 * ends in validPhones, which strips stress digits and drops phones outside the set.
 * loadDefinitions clears everything first and stores its results only once both files have parsed,
 * so a failure leaves nothing loaded.
 */
#include "Lexicon.h"

#include "ServerTrace.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

// The process environment, copied for the child without its preload variable.
extern char** environ;

namespace quillon::phonalyx {

namespace {

// Splits at any whitespace, so the fields are never empty strings.
std::vector<std::string> words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> result;
    std::string word;
    while (in >> word) {
        result.push_back(word);
    }
    return result;
}

// Joins the parts from index from onward with single blanks; no parts give an empty string.
std::string joined(const std::vector<std::string>& parts, size_t from = 0) {
    std::string result;
    for (size_t i = from; i < parts.size(); ++i) {
        if (!result.empty()) {
            result += ' ';
        }
        result += parts[i];
    }
    return result;
}

// Calls handle(fields, lineNumber) for each line that is not empty or a "#" comment.
template <class Handler> void readDefinitionFile(const std::string& path, Handler handle) {
    std::ifstream in(path);
    if (!in) {
        throw std::runtime_error("Phonetic definition file not found: " + path);
    }
    std::string line;
    int lineNumber = 0;
    while (std::getline(in, line)) {
        ++lineNumber;
        const std::vector<std::string> fields = words(line);
        // Fields are never empty, so front().front() is always valid; lines whose first field
        // starts with '#' are skipped.
        if (fields.empty() || fields.front().front() == '#') {
            continue;
        }
        try {
            handle(fields);
        } catch (const std::runtime_error& error) {
            // Only runtime_error is rewrapped, with the path and line number put in front of its
            // message.
            throw std::runtime_error(path + ", line " + std::to_string(lineNumber) + ": " + error.what());
        }
    }
}

// Runs the program with the arguments and returns what it wrote on standard output.
std::string output(const std::vector<std::string>& command) {
    int pipeEnds[2];
    // Close-on-exec keeps the original pipe ends out of the child; its standard output is the dup2
    // copy, which does not carry the flag, so the read end reaches EOF once the child exits. A
    // failed pipe gives the same empty text as a failed program.
    if (pipe2(pipeEnds, O_CLOEXEC) != 0) {
        return {};
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    // Standard input and error point to /dev/null, so the child can neither wait on the terminal
    // nor print to it.
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    std::vector<char*> argv;
    for (const std::string& argument : command) {
        // posix_spawn takes non-const strings; they stay alive in command for the whole call.
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    // Libraries preloaded into the program (a sanitizer's runtime, a device emulation) are meant for it, not
    // for espeak-ng: espeak-ng hangs under AddressSanitizer's runtime.
    std::vector<char*> environment;
    for (char** variable = environ; *variable != nullptr; ++variable) {
        // 11 is the length of "LD_PRELOAD=", so only that variable is dropped and the rest pass
        // unchanged.
        if (std::strncmp(*variable, "LD_PRELOAD=", 11) != 0) {
            environment.push_back(*variable);
        }
    }
    environment.push_back(nullptr);
    pid_t child = 0;
    // The p variant looks the program up on PATH, so a bare name is enough.
    const int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environment.data());
    posix_spawn_file_actions_destroy(&actions);
    // The parent's write end must be closed before reading, or read would never see EOF.
    close(pipeEnds[1]);
    std::string text;
    if (spawned == 0) {
        char chunk[512];
        ssize_t got = 0;
        // Reads until EOF or a real error, retrying reads cut short by a signal.
        while ((got = read(pipeEnds[0], chunk, sizeof chunk)) > 0 || (got < 0 && errno == EINTR)) {
            if (got > 0) {
                text.append(chunk, static_cast<size_t>(got));
            }
        }
        int status = 0;
        // Reaps the child, retrying while a signal interrupts the wait.
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        // A non-zero exit or death by a signal throws the output away, so half-written phonemes
        // are never used.
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            text.clear();
        }
    }
    close(pipeEnds[0]);
    return text;
}

} // namespace

void TLexicon::loadDefinitions(const std::string& alpPath, const std::string& alkPath) {
    clearDefinitions();
    std::set<std::string> phones;
    std::map<std::string, std::vector<std::string>> espeakToModel;
    readDefinitionFile(alpPath, [&](const std::vector<std::string>& fields) {
        if (fields[0] == "phones") {
            // Phones add up across "phones" lines, and an "espeak" line is checked only against
            // the phones listed above it.
            phones.insert(fields.begin() + 1, fields.end());
        } else if (fields[0] == "espeak" && fields.size() >= 2) {
            // "-" maps an espeak-ng phoneme to nothing.
            std::vector<std::string> mapped(fields.begin() + 2, fields.end());
            // An "espeak" line holding only the name maps to nothing as well; a later line for the
            // same name replaces an earlier one.
            if (mapped.size() == 1 && mapped[0] == "-") {
                mapped.clear();
            }
            for (const std::string& phone : mapped) {
                if (phones.count(phone) == 0) {
                    throw std::runtime_error("\"" + phone + "\" is not in the phone set");
                }
            }
            espeakToModel[fields[1]] = mapped;
        } else {
            throw std::runtime_error("\"phones\" or \"espeak\" line expected");
        }
    });
    // At least one phone is required, since every other line is checked against the set.
    if (phones.empty()) {
        throw std::runtime_error(alpPath + ": no \"phones\" line");
    }
    std::map<std::string, TPronunciations> ownWords;
    std::vector<std::pair<std::string, std::vector<std::string>>> rules;
    readDefinitionFile(alkPath, [&](const std::vector<std::string>& fields) {
        // Both kinds need a name and at least one phone field, which may be "-" alone for no
        // phones.
        if (fields.size() < 3 || (fields[0] != "word" && fields[0] != "rule")) {
            throw std::runtime_error("\"word\" or \"rule\" line with phones expected");
        }
        std::vector<std::string> mapped(fields.begin() + 2, fields.end());
        if (mapped.size() == 1 && mapped[0] == "-") {
            mapped.clear();
        }
        for (const std::string& phone : mapped) {
            if (phones.count(phone) == 0) {
                throw std::runtime_error("\"" + phone + "\" is not in the phone set");
            }
        }
        if (fields[0] == "word") {
            // Repeated "word" lines for the same word add further pronunciations in file order.
            ownWords[fields[1]].push_back(joined(mapped));
        } else {
            rules.emplace_back(fields[1], mapped);
        }
    });
    // Longest letter group first and, thanks to the stable sort, equal lengths in file order, so
    // fromSpelling's first match is the longest and earliest.
    std::stable_sort(rules.begin(), rules.end(),
                     [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
    // Stored only after both files parsed; loaded_ is set last.
    phones_ = std::move(phones);
    espeakToModel_ = std::move(espeakToModel);
    ownWords_ = std::move(ownWords);
    spellingRules_ = std::move(rules);
    loaded_ = true;
}

void TLexicon::clearDefinitions() {
    loaded_ = false;
    phones_.clear();
    espeakToModel_.clear();
    ownWords_.clear();
    spellingRules_.clear();
}

void TLexicon::setEspeak(const std::string& program, const std::vector<std::string>& voices, bool variants) {
    espeakProgram_ = program;
    espeakVoices_ = voices;
    espeakVariants_ = variants;
}

std::map<std::string, TPronunciations> TLexicon::pronounce(const std::set<std::string>& wanted,
                                                           std::string& notes) const {
    std::map<std::string, TPronunciations> result;
    std::set<std::string> rest;
    for (const std::string& word : wanted) {
        const auto own = ownWords_.find(word);
        // An own entry replaces everything else: such a word skips the dictionary and, without
        // variants, espeak-ng too.
        if (own != ownWords_.end()) {
            result[word] = own->second;
        } else {
            rest.insert(word);
        }
    }
    std::map<std::string, TPronunciations> found = dictionaryEntries(rest);
    for (auto& [word, variants] : found) {
        result[word] = std::move(variants);
    }
    std::vector<std::map<std::string, std::string>> spoken;
    if (!espeakProgram_.empty() && !espeakToModel_.empty()) {
        for (const std::string& voice : espeakVoices_) {
            // With variants each voice runs over all the words; without, only the first voice
            // runs, over the words with no own entry.
            spoken.push_back(fromEspeak(espeakVariants_ ? wanted : rest, voice));
            if (!espeakVariants_) {
                break;
            }
        }
    }
    for (const std::string& word : wanted) {
        TPronunciations& variants = result[word];
        // Recorded before espeak-ng adds anything, so that only words the dictionaries lacked get
        // a note.
        const bool missing = variants.empty();
        for (const auto& voice : spoken) {
            const auto phones = voice.find(word);
            // Empty results and pronunciations already present are not added.
            if (phones != voice.end() && !phones->second.empty() &&
                std::find(variants.begin(), variants.end(), phones->second) == variants.end()) {
                variants.push_back(phones->second);
            }
        }
        if (!missing) {
            continue;
        }
        std::string source = "espeak-ng";
        // Spelling rules are used only when espeak-ng gave nothing either.
        if (variants.empty()) {
            const std::string phones = fromSpelling(word);
            source = "spelling rules";
            if (!phones.empty()) {
                variants.push_back(phones);
            }
        }
        // The note shows the first pronunciation and where it came from.
        notes += word + " (" + source +
                 "): " + (variants.empty() ? std::string("no pronunciation") : variants[0]) + "\n";
        if (variants.empty()) {
            // result[word] above created the entry; it is removed so that a word without a
            // pronunciation is absent rather than empty.
            result.erase(word);
        }
    }
    return result;
}

// Reads the whole file again on each call; a file that cannot be opened simply yields nothing.
std::map<std::string, TPronunciations>
TLexicon::dictionaryEntries(const std::set<std::string>& wanted) const {
    std::map<std::string, TPronunciations> result;
    if (wanted.empty() || dictionary_.empty()) {
        return result;
    }
    // One pass over the file instead of loading its 130 000 entries: a context names a few dozen words.
    std::ifstream in(dictionary_);
    std::string line;
    while (std::getline(in, line)) {
        const auto blank = line.find_first_of(" \t");
        if (blank == std::string::npos) {
            continue;
        }
        std::string word = line.substr(0, blank);
        // Numbered entries such as "word(2)" fold into the word, adding one more pronunciation to
        // it.
        const auto variant = word.find('(');
        if (variant != std::string::npos) {
            word.resize(variant);
        }
        if (wanted.count(word) != 0) {
            // Entries whose phones all fall outside the set are dropped.
            const std::string phones = validPhones(words(line.substr(blank)));
            if (!phones.empty()) {
                result[word].push_back(phones);
            }
        }
    }
    return result;
}

// Words go in the set's sorted order and come back one line each; the lines are paired with the
// words by position.
std::map<std::string, std::string> TLexicon::fromEspeak(const std::set<std::string>& words,
                                                        const std::string& voice) const {
    std::map<std::string, std::string> result;
    if (words.empty() || espeakProgram_.empty() || espeakToModel_.empty()) {
        return result;
    }
    // One sentence a line gives one line of phonemes a word.
    std::string text;
    for (const std::string& word : words) {
        text += word + ".\n";
    }
    // -q keeps espeak-ng silent, -x writes phoneme mnemonics, and --sep=_ puts "_" between
    // phonemes.
    const std::string phonemes = output({espeakProgram_, "-q", "-x", "--sep=_", "-v", voice, text});
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < phonemes.size()) {
        size_t end = phonemes.find('\n', start);
        if (end == std::string::npos) {
            end = phonemes.size();
        }
        const std::string line = phonemes.substr(start, end - start);
        // Lines holding only blanks are skipped, so stray empty lines do not shift the pairing.
        if (line.find_first_not_of(" \r\t") != std::string::npos) {
            lines.push_back(line);
        }
        // The last line is kept even without a trailing newline.
        start = end + 1;
    }
    // A single missing or extra line would pair every later word with the wrong phonemes, so the
    // whole run is thrown away.
    if (lines.size() != words.size()) {
        trace("espeak-ng answered " + std::to_string(lines.size()) + " lines for " +
              std::to_string(words.size()) + " words; its pronunciations are not used");
        return result;
    }
    auto line = lines.begin();
    for (const std::string& word : words) {
        result[word] = mapEspeakPhonemes(*line++);
    }
    return result;
}

// Splits at "_" and whitespace, strips stress marks from each token and looks it up exactly;
// unknown tokens are traced and dropped. A phone equal to the one before it is skipped, both
// within a mapping and across tokens.
std::string TLexicon::mapEspeakPhonemes(const std::string& phonemes) const {
    std::vector<std::string> mapped;
    std::string token;
    const auto flush = [&] {
        // Stress and length marks ride on the phoneme; they carry no sound of their own here.
        std::string name;
        for (char c : token) {
            if (c != '\'' && c != ',' && c != '%' && c != '=') {
                name += c;
            }
        }
        token.clear();
        if (name.empty()) {
            return;
        }
        const auto found = espeakToModel_.find(name);
        if (found != espeakToModel_.end()) {
            for (const std::string& phone : found->second) {
                // An r-coloured vowel then "r" ("O@_r") would give "AO R R": one phone too many.
                if (mapped.empty() || mapped.back() != phone) {
                    mapped.push_back(phone);
                }
            }
        } else {
            trace("espeak-ng phoneme without a mapping: " + name);
        }
    };
    for (char c : phonemes) {
        if (c == '_' || c == ' ' || c == '\n' || c == '\r' || c == '\t') {
            flush();
        } else {
            token += c;
        }
    }
    flush();
    return validPhones(mapped);
}

// Works greedily from left to right, applying the first matching rule at each position; a letter
// no rule covers is skipped without a phone. For "the", with rules "th" and "t", "th" is tried
// first, matches, and moves on to position 2.
std::string TLexicon::fromSpelling(const std::string& word) const {
    std::vector<std::string> mapped;
    size_t at = 0;
    while (at < word.size()) {
        bool matched = false;
        for (const auto& [letters, phones] : spellingRules_) {
            // Rule letters are never empty, since a rule line always has a name field, so every
            // match moves the position forward.
            if (word.compare(at, letters.size(), letters) == 0) {
                mapped.insert(mapped.end(), phones.begin(), phones.end());
                at += letters.size();
                matched = true;
                break;
            }
        }
        if (!matched) {
            ++at;
        }
    }
    return validPhones(mapped);
}

// Trailing digits are stripped ("AH0" becomes "AH") and phones outside the set are dropped; before
// any definitions are loaded, every phone is kept.
std::string TLexicon::validPhones(const std::vector<std::string>& phones) const {
    std::vector<std::string> kept;
    for (const std::string& phone : phones) {
        // The dictionary marks stress with a digit on vowels; the model's phones carry none.
        std::string plain = phone;
        while (!plain.empty() && plain.back() >= '0' && plain.back() <= '9') {
            plain.pop_back();
        }
        if (phones_.empty() || phones_.count(plain) != 0) {
            kept.push_back(plain);
        }
    }
    return joined(kept);
}

} // namespace quillon::phonalyx
