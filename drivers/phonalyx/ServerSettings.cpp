/*
 * Reads the server's configuration file into a TServerSettings, one trimmed line at a time. A line
 * starting with "-" holds decoder arguments, which are parsed as name and value pairs and appended
 * to settings.decoder in file order. A "name = value" line goes through a table of setters, which
 * parse the value with the helpers here and resolve path values against the configuration file's
 * folder. Names not given keep the struct's defaults, and a setting given twice keeps its last
 * value. The first bad line stops the read with a std::runtime_error naming the file and line.
 */
#include "ServerSettings.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <stdexcept>

namespace quillon::phonalyx {

namespace {

// Strips spaces, tabs, carriage returns and newlines from both ends: "  -lm x \r" gives "-lm x",
// and an all-blank line gives an empty string.
std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// Everything up to and including the last slash: "conf/server.cfg" gives "conf/", and a bare file
// name gives an empty folder, which leaves relative paths relative to the working directory.
std::string folderOf(const std::string& fileName) {
    const auto slash = fileName.find_last_of('/');
    return slash == std::string::npos ? std::string() : fileName.substr(0, slash + 1);
}

std::string resolved(const std::string& folder, const std::string& path) {
    // An empty value or an absolute path stays as it is, so an unset path never turns into the
    // folder itself.
    return path.empty() || path.front() == '/' ? path : folder + path;
}

// Decoder arguments that name files or folders.
bool isPathArgument(const std::string& name) {
    // Only the values of these names are resolved against the configuration's folder; every other
    // argument value is kept verbatim.
    static const char* const names[] = {"-hmm",  "-dict", "-fdict", "-featparams", "-mdef", "-lm",
                                        "-mllr", "-fsg",  "-jsgf",  "-kws",        "-logfn"};
    for (const char* candidate : names) {
        if (name == candidate) {
            return true;
        }
    }
    return false;
}

// Reads alternating name and value tokens separated by blanks: "-hmm model  -samprate 8000" with
// folder "/etc/q/" gives ("-hmm", "/etc/q/model") and ("-samprate", "8000").
TDecoderArguments parseArguments(const std::string& text, const std::string& folder) {
    TDecoderArguments arguments;
    std::string rest = trimmed(text);
    while (!rest.empty()) {
        auto end = rest.find_first_of(" \t");
        const std::string name = rest.substr(0, end);
        rest = end == std::string::npos ? std::string() : trimmed(rest.substr(end));
        // A name must be at least a dash and one character; the value after it is any non-empty
        // token.
        if (name.size() < 2 || name.front() != '-') {
            throw std::runtime_error("argument expected, found \"" + name + "\"");
        }
        end = rest.find_first_of(" \t");
        const std::string value = rest.substr(0, end);
        // A trailing name with nothing after it is refused rather than given an empty value.
        if (value.empty()) {
            throw std::runtime_error("no value for " + name);
        }
        rest = end == std::string::npos ? std::string() : trimmed(rest.substr(end));
        arguments.emplace_back(name, isPathArgument(name) ? resolved(folder, value) : value);
    }
    return arguments;
}

// Keeps empty parts: "1,,2" gives "1", "" and "2", a trailing separator adds an empty last part,
// and empty text gives one empty part; the loop stops once start passes the end of the text.
std::vector<std::string> splitAt(const std::string& text, char separator) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= text.size()) {
        const size_t end = std::min(text.find(separator, start), text.size());
        parts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// Splits on runs of blanks and drops them, so "en-us  en-gb" gives two voices and an empty value
// gives none.
std::vector<std::string> blankSeparated(const std::string& text) {
    std::vector<std::string> result;
    std::string rest = trimmed(text);
    while (!rest.empty()) {
        const auto end = rest.find_first_of(" \t");
        result.push_back(rest.substr(0, end));
        rest = end == std::string::npos ? std::string() : trimmed(rest.substr(end));
    }
    return result;
}

double number(const std::string& value) {
    char* end = nullptr;
    // strtod must consume the whole string, so "12abc" is refused while "1e-2" gives 0.01; the
    // empty check is needed because on "" strtod stops at the terminator, which the end test alone
    // would accept.
    const double result = std::strtod(value.c_str(), &end);
    if (value.empty() || *end != '\0') {
        throw std::runtime_error("\"" + value + "\" is not a number");
    }
    return result;
}

// A count or a time in milliseconds: a whole number an int holds.
int wholeNumber(const std::string& value) {
    const double result = number(value);
    // The range test is negated so that NaN, which fails every comparison, is refused too; the
    // trunc test refuses fractions, so "2.5" throws while "1e3" gives 1000.
    if (!(result >= std::numeric_limits<int>::min() && result <= std::numeric_limits<int>::max()) ||
        result != std::trunc(result)) {
        throw std::runtime_error("\"" + value + "\" is not a whole number in range");
    }
    return static_cast<int>(result);
}

} // namespace

TServerSettings readServerSettings(const std::string& fileName) {
    std::ifstream in(fileName);
    if (!in) {
        throw std::runtime_error("Configuration file not found: " + fileName);
    }
    const std::string folder = folderOf(fileName);
    TServerSettings settings;
    // Each setter captures settings and folder by reference and overwrites its field, so a
    // repeated name keeps its last value; a setter that throws fails the read at that line.
    const std::map<std::string, std::function<void(const std::string&)>> setters = {
        {"speed_boost",
         [&](const std::string& v) {
             settings.speedBoost = parseArguments(v, folder);
         }},
        {"phone_loop",
         [&](const std::string& v) {
             settings.phoneLoop = parseArguments(v, folder);
         }},
        {"lexicon",
         [&](const std::string& v) {
             settings.lexicon = resolved(folder, v);
         }},
        {"espeak",
         [&](const std::string& v) {
             settings.espeakProgram = v;
         }},
        {"espeak_voices",
         [&](const std::string& v) {
             settings.espeakVoices = blankSeparated(v);
         }},
        {"espeak_variants",
         [&](const std::string& v) {
             // Only the exact text "yes" turns the variants on; "Yes", "1" or anything else turns
             // them off.
             settings.espeakVariants = v == "yes";
         }},
        {"pre_roll_ms",
         [&](const std::string& v) {
             settings.preRollMs = wholeNumber(v);
         }},
        {"min_speech_ms",
         [&](const std::string& v) {
             settings.minSpeechMs = wholeNumber(v);
         }},
        {"max_utterance_ms",
         [&](const std::string& v) {
             settings.maxUtteranceMs = wholeNumber(v);
         }},
        {"early_end_ms",
         [&](const std::string& v) {
             settings.earlyEndMs = wholeNumber(v);
             if (settings.earlyEndMs < 0) {
                 throw std::runtime_error("\"" + v + "\" is negative");
             }
         }},
        {"noise_suppression_db",
         [&](const std::string& v) {
             settings.noiseSuppressionDb = wholeNumber(v);
             if (settings.noiseSuppressionDb > 0) {
                 throw std::runtime_error("\"" + v + "\" is positive: noise is brought down, not up");
             }
         }},
        {"noise_suppression_above_db",
         [&](const std::string& v) {
             settings.noiseSuppressionAboveDb = number(v);
         }},
        {"speech_margin_db",
         [&](const std::string& v) {
             settings.speechMarginDb = number(v);
         }},
        {"silence_margin_db",
         [&](const std::string& v) {
             settings.silenceMarginDb = number(v);
         }},
        {"rejection_threshold",
         [&](const std::string& v) {
             settings.rejectionThreshold = number(v);
         }},
        {"upsampling_blend",
         [&](const std::string& v) {
             settings.upsamplingBlend = number(v);
         }},
        {"silence_probability",
         [&](const std::string& v) {
             settings.silenceProbability = number(v);
         }},
        {"garbage_entry",
         [&](const std::string& v) {
             settings.garbageEntry = number(v);
         }},
        {"max_frames_per_phone",
         [&](const std::string& v) {
             settings.maxFramesPerPhone = number(v);
         }},
        {"filler_entry",
         [&](const std::string& v) {
             settings.fillerEntry = number(v);
         }},
        {"language_model",
         [&](const std::string& v) {
             settings.languageModel = resolved(folder, v);
         }},
        {"language_words",
         [&](const std::string& v) {
             settings.languageWords = wholeNumber(v);
         }},
        {"language_decoder",
         [&](const std::string& v) {
             settings.languageDecoder = parseArguments(v, folder);
         }},
        {"initial_cepstral_mean",
         [&](const std::string& v) {
             // Cleared first so that a repeated line replaces the mean instead of extending it;
             // "1.0, -2.5" gives two values, and an empty part, as in "1,,2", is refused as not a
             // number.
             settings.initialCepstralMean.clear();
             for (const std::string& value : splitAt(v, ',')) {
                 settings.initialCepstralMean.push_back(static_cast<float>(number(trimmed(value))));
             }
         }},
        {"language_threshold",
         [&](const std::string& v) {
             settings.languageThreshold = number(v);
         }},
        {"min_voiced_share",
         [&](const std::string& v) {
             settings.minVoicedShare = number(v);
         }},
        {"min_margin",
         [&](const std::string& v) {
             settings.minMargin = number(v);
         }},
        {"single_word_rejection_threshold",
         [&](const std::string& v) {
             settings.singleWordRejectionThreshold = number(v);
         }},
        {"single_word_language_threshold",
         [&](const std::string& v) {
             settings.singleWordLanguageThreshold = number(v);
         }},
        {"single_word_min_margin",
         [&](const std::string& v) {
             settings.singleWordMinMargin = number(v);
         }},
        {"single_word_max_frames_per_phone",
         [&](const std::string& v) {
             settings.singleWordMaxFramesPerPhone = number(v);
         }},
        {"garbage_phone",
         [&](const std::string& v) {
             settings.garbagePhone = number(v);
         }},
    };
    std::string line;
    int lineNumber = 0;
    while (std::getline(in, line)) {
        ++lineNumber;
        line = trimmed(line);
        // Only a "#" at the start of the trimmed line makes a comment; a "#" later in a line
        // belongs to the value.
        if (line.empty() || line.front() == '#') {
            continue;
        }
        try {
            // One such line may carry several pairs, and all decoder lines accumulate, so earlier
            // arguments come first in settings.decoder.
            if (line.front() == '-') {
                const TDecoderArguments arguments = parseArguments(line, folder);
                settings.decoder.insert(settings.decoder.end(), arguments.begin(), arguments.end());
                continue;
            }
            // The first "=" splits the line, so a value may itself contain "=", and blanks around
            // the name are trimmed away.
            const auto equals = line.find('=');
            if (equals == std::string::npos) {
                throw std::runtime_error("\"name = value\" or \"-name value\" expected");
            }
            const std::string name = trimmed(line.substr(0, equals));
            const auto setter = setters.find(name);
            if (setter == setters.end()) {
                throw std::runtime_error("unknown setting \"" + name + "\"");
            }
            setter->second(trimmed(line.substr(equals + 1)));
        } catch (const std::runtime_error& error) {
            throw std::runtime_error(fileName + ", line " + std::to_string(lineNumber) + ": " + error.what());
        }
    }
    return settings;
}

} // namespace quillon::phonalyx
