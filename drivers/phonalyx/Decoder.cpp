/*
 * Wraps one PocketSphinx decoder and sends the decoder library's log messages to the server trace
 * through a callback. Messages at error level are kept in one shared string under a mutex. The
 * constructor and the methods read that string through takeDecoderError to build the text of the
 * std::runtime_error they throw. The remaining methods read the best path for tracing, for its
 * words and for its score, and get or set the live cepstral mean.
 */
#include "Decoder.h"

#include "CallGuard.h"
#include "ServerTrace.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <pocketsphinx.h>
#include <sphinxbase/cmn.h>
#include <sphinxbase/err.h>
#include <sphinxbase/feat.h>
#include <sphinxbase/fsg_model.h>
#include <stdexcept>
#include <string_view>

namespace quillon::phonalyx {

namespace {

// The decoder's messages go to our trace; its last error is kept for the failure text.
std::mutex logMutex;
std::string lastDecoderError;

// Called from the decoder's C code, which no exception may cross.
void decoderLog(void*, err_lvl_t level, const char* format, ...) noexcept {
    // vsnprintf cuts messages longer than 1023 characters, and the trailing line breaks are
    // removed so that each trace line ends only once.
    char text[1024];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    std::string_view line(text);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
        line.remove_suffix(1);
    }
    // The string assignment or the trace can throw, for example std::bad_alloc, and this runs
    // inside the decoder's C code, so any failure is swallowed here.
    drivers::guardedCall(
        [&] {
            // Only error-level messages replace the kept text, so a later warning does not
            // overwrite the reason for a failure.
            if (level >= ERR_ERROR) {
                const std::lock_guard lock(logMutex);
                lastDecoderError = line;
            }
            // Warnings and errors are always traced; informational messages are traced only when
            // tracing is enabled.
            if (level >= ERR_WARN || traceEnabled()) {
                trace(line);
            }
        },
        [](const drivers::TCallFailure&) noexcept {});
}

} // namespace

// The sphinxbase log settings apply to the whole library, so this routes the messages of every
// decoder in the process.
void routeDecoderMessages() {
    // No log stream: the decoder would print its whole configuration there. Its messages come to us.
    err_set_logfp(nullptr);
    err_set_callback(decoderLog, nullptr);
}

std::string takeDecoderError() {
    const std::lock_guard lock(logMutex);
    // Clearing the text means a later failure with no new message gets "no reason given" rather
    // than an old complaint.
    std::string error = lastDecoderError.empty() ? std::string("no reason given") : lastDecoderError;
    lastDecoderError.clear();
    return error;
}

// Each argument is kept only if no later argument has the same name, and it keeps its own
// position. For example, (-hmm a, -lm b, -hmm c) becomes (-lm b, -hmm c).
TDecoderArguments lastWins(const TDecoderArguments& arguments) {
    TDecoderArguments result;
    for (size_t i = 0; i < arguments.size(); ++i) {
        bool later = false;
        for (size_t j = i + 1; j < arguments.size(); ++j) {
            later = later || arguments[j].first == arguments[i].first;
        }
        if (!later) {
            result.push_back(arguments[i]);
        }
    }
    return result;
}

TDecoder::TDecoder(const TDecoderArguments& arguments) {
    // The first entry stands for the program name, which the parser skips. texts is fully built
    // before argv takes pointers into it, so those pointers stay valid.
    std::vector<std::string> texts{"phonalyx"};
    for (const auto& [name, value] : arguments) {
        texts.push_back(name);
        texts.push_back(value);
    }
    std::vector<char*> argv;
    for (std::string& text : texts) {
        argv.push_back(text.data());
    }
    config_ = cmd_ln_parse_r(nullptr, ps_args(), static_cast<int32>(argv.size()), argv.data(), TRUE);
    if (config_ == nullptr) {
        throw std::runtime_error("The recogniser's settings were refused: " + takeDecoderError());
    }
    // A constructor that throws gets no destructor call, so the parsed configuration is freed here
    // by hand.
    decoder_ = ps_init(config_);
    if (decoder_ == nullptr) {
        cmd_ln_free_r(config_);
        throw std::runtime_error("The recogniser could not start: " + takeDecoderError());
    }
}

// The decoder is freed before the configuration it was built from.
TDecoder::~TDecoder() {
    ps_free(decoder_);
    cmd_ln_free_r(config_);
}

void TDecoder::addWords(const std::map<std::string, TPronunciations>& pronunciations) {
    for (const auto& [word, variants] : pronunciations) {
        for (size_t i = 0; i < variants.size(); ++i) {
            // For example, a word with two variants is added as "go" and "go(2)". A name the
            // decoder already knows keeps its old pronunciation, and ps_lookup_word's copy is
            // freed with ckd_free.
            const std::string name = i == 0 ? word : word + "(" + std::to_string(i + 1) + ")";
            char* known = ps_lookup_word(decoder_, name.c_str());
            if (known != nullptr) {
                ckd_free(known);
                continue;
            }
            // The last argument, FALSE, leaves the current search without the new word.
            if (ps_add_word(decoder_, name.c_str(), variants[i].c_str(), FALSE) < 0) {
                throw std::runtime_error("The pronunciation of \"" + word + "\" (" + variants[i] +
                                         ") was refused: " + takeDecoderError());
            }
        }
    }
}

void TDecoder::useGrammar(fsg_model_t* grammar) {
    // The grammar is released right after ps_set_fsg, whether or not adding it succeeded, so this
    // method always takes over the caller's reference. The name "context" replaces any earlier
    // search with that name.
    const int added = ps_set_fsg(decoder_, "context", grammar);
    fsg_model_free(grammar);
    if (added < 0 || ps_set_search(decoder_, "context") < 0) {
        throw std::runtime_error("The grammar was refused: " + takeDecoderError());
    }
}

std::string TDecoder::segments() const {
    std::string text;
    // For example, a word spanning frames 10 to 42 with an acoustic score of -5000 gives
    // "WALK[10-42 -5000] ".
    for (ps_seg_t* segment = ps_seg_iter(decoder_); segment != nullptr; segment = ps_seg_next(segment)) {
        int first = 0, last = 0;
        ps_seg_frames(segment, &first, &last);
        int32 acoustic = 0, language = 0, backoff = 0;
        ps_seg_prob(segment, &acoustic, &language, &backoff);
        text += std::string(ps_seg_word(segment)) + "[" + std::to_string(first) + "-" + std::to_string(last) +
                " " + std::to_string(acoustic) + "] ";
    }
    return text;
}

std::vector<std::string> TDecoder::words() const {
    std::vector<std::string> result;
    for (ps_seg_t* segment = ps_seg_iter(decoder_); segment != nullptr; segment = ps_seg_next(segment)) {
        const std::string word = ps_seg_word(segment);
        if (isFillerOrSilence(word)) {
            continue;
        }
        // "go(2)" becomes "go"; a word with no "(" gets npos from find, so substr keeps the whole
        // word.
        result.push_back(word.substr(0, word.find('(')));
    }
    return result;
}

// Unlike words(), the sum includes silences and fillers; the frame count lets a caller turn the
// sum into a score per frame.
std::pair<double, int> TDecoder::acousticScore() const {
    double sum = 0;
    for (ps_seg_t* segment = ps_seg_iter(decoder_); segment != nullptr; segment = ps_seg_next(segment)) {
        int32 acoustic = 0, language = 0, backoff = 0;
        ps_seg_prob(segment, &acoustic, &language, &backoff);
        sum += acoustic;
    }
    return {sum, ps_get_n_frames(decoder_)};
}

std::vector<float> TDecoder::cepstralMean() const {
    feat_t* features = ps_get_feat(decoder_);
    // Without a cepstral normalisation structure this returns an empty vector, which
    // setCepstralMean then ignores.
    if (features == nullptr || features->cmn_struct == nullptr) {
        return {};
    }
    // The mean is read as mfcc_t and converted element by element to float on return.
    std::vector<mfcc_t> mean(static_cast<size_t>(features->cmn_struct->veclen));
    cmn_live_get(features->cmn_struct, mean.data());
    return {mean.begin(), mean.end()};
}

void TDecoder::setCepstralMean(const std::vector<float>& mean) {
    feat_t* features = ps_get_feat(decoder_);
    // A mean of the wrong length is ignored without an error, as is any mean when there is no
    // normalisation structure.
    if (features == nullptr || features->cmn_struct == nullptr ||
        mean.size() != static_cast<size_t>(features->cmn_struct->veclen)) {
        return;
    }
    const std::vector<mfcc_t> values(mean.begin(), mean.end());
    cmn_live_set(features->cmn_struct, values.data());
}

} // namespace quillon::phonalyx
