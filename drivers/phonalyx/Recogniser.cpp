#include "Recogniser.h"

#include "CallGuard.h"
#include "ServerTrace.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <pocketsphinx.h>
#include <set>
#include <sphinxbase/err.h>
#include <sphinxbase/fsg_model.h>
#include <stdexcept>
#include <string_view>
#include <unistd.h>

namespace quillon::phonalyx {

namespace {

// The decoder's messages go to our trace; its last error is kept for the failure text.
std::mutex logMutex;
std::string lastDecoderError;

// Called from the decoder's C code, which no exception may cross.
void decoderLog(void*, err_lvl_t level, const char* format, ...) noexcept {
    char text[1024];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    std::string_view line(text);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
        line.remove_suffix(1);
    }
    drivers::guardedCall(
        [&] {
            if (level >= ERR_ERROR) {
                const std::lock_guard lock(logMutex);
                lastDecoderError = line;
            }
            if (level >= ERR_WARN || traceEnabled()) {
                trace(line);
            }
        },
        [](const drivers::TCallFailure&) noexcept {});
}

std::string takeDecoderError() {
    const std::lock_guard lock(logMutex);
    std::string error = lastDecoderError.empty() ? std::string("no reason given") : lastDecoderError;
    lastDecoderError.clear();
    return error;
}

// Words of the free phone loop, one per phone, named so that no English word can clash.
std::string phoneWord(const std::string& phone) {
    std::string word = "phone:" + phone;
    std::transform(word.begin(), word.end(), word.begin(), [](unsigned char c) { return std::tolower(c); });
    return word;
}
bool isPhoneWord(const std::string& word) {
    return word.rfind("phone:", 0) == 0;
}

constexpr const char* kNoiseFiller = "[NOISE]";
constexpr const char* kSpeechFiller = "[SPEECH]";

// Writes beside the final name first, so a reader never sees half a file.
void writeWhole(const std::string& fileName, const std::string& text) {
    const std::string partial = fileName + "." + std::to_string(getpid()) + ".part";
    {
        std::ofstream out(partial, std::ios::trunc);
        out << text;
        if (!out) {
            std::remove(partial.c_str());
            return;
        }
    }
    if (std::rename(partial.c_str(), fileName.c_str()) != 0) {
        std::remove(partial.c_str());
    }
}

} // namespace

std::vector<TPhrase> parsePhraseList(const std::string& commaSeparated) {
    std::vector<TPhrase> phrases;
    size_t start = 0;
    while (start <= commaSeparated.size()) {
        size_t comma = commaSeparated.find(',', start);
        if (comma == std::string::npos) {
            comma = commaSeparated.size();
        }
        std::string item = commaSeparated.substr(start, comma - start);
        start = comma + 1;
        TPhrase phrase;
        const auto marker = item.find("+NOISE+");
        if (marker != std::string::npos) {
            phrase.noiseAfter = true;
            item.erase(marker, 7);
        }
        const auto first = item.find_first_not_of(" \t\r\n");
        if (first == std::string::npos) {
            continue;
        }
        phrase.name = item.substr(first, item.find_last_not_of(" \t\r\n") - first + 1);
        std::string word;
        for (const char c : phrase.name + " ") {
            const auto u = static_cast<unsigned char>(c);
            if (std::isalnum(u) || c == '\'') {
                word += static_cast<char>(std::tolower(u));
            } else if (c == '_' || std::isspace(u)) {
                if (!word.empty()) {
                    phrase.words.push_back(word);
                }
                word.clear();
            }
        }
        if (!phrase.words.empty()) {
            phrases.push_back(std::move(phrase));
        }
    }
    if (phrases.empty()) {
        throw std::runtime_error("The phrase list holds no phrase.");
    }
    return phrases;
}

// One PocketSphinx decoder with its configuration.
class TDecoder {
public:
    explicit TDecoder(const TDecoderArguments& arguments) {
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
        decoder_ = ps_init(config_);
        if (decoder_ == nullptr) {
            cmd_ln_free_r(config_);
            throw std::runtime_error("The recogniser could not start: " + takeDecoderError());
        }
    }
    ~TDecoder() {
        ps_free(decoder_);
        cmd_ln_free_r(config_);
    }
    TDecoder(const TDecoder&) = delete;
    TDecoder& operator=(const TDecoder&) = delete;

    ps_decoder_t* get() const { return decoder_; }

    void addWords(const std::map<std::string, TPronunciations>& pronunciations) {
        for (const auto& [word, variants] : pronunciations) {
            for (size_t i = 0; i < variants.size(); ++i) {
                const std::string name = i == 0 ? word : word + "(" + std::to_string(i + 1) + ")";
                char* known = ps_lookup_word(decoder_, name.c_str());
                if (known != nullptr) {
                    ckd_free(known);
                    continue;
                }
                if (ps_add_word(decoder_, name.c_str(), variants[i].c_str(), FALSE) < 0) {
                    throw std::runtime_error("The pronunciation of \"" + word + "\" (" + variants[i] +
                                             ") was refused: " + takeDecoderError());
                }
            }
        }
    }

    // Takes over the grammar and makes it the active search.
    void useGrammar(fsg_model_t* grammar) {
        const int added = ps_set_fsg(decoder_, "context", grammar);
        fsg_model_free(grammar);
        if (added < 0 || ps_set_search(decoder_, "context") < 0) {
            throw std::runtime_error("The grammar was refused: " + takeDecoderError());
        }
    }

    // The best path as "word[first-last frame]" items, for the trace.
    std::string segments() const {
        std::string text;
        for (ps_seg_t* segment = ps_seg_iter(decoder_); segment != nullptr; segment = ps_seg_next(segment)) {
            int first = 0, last = 0;
            ps_seg_frames(segment, &first, &last);
            int32 acoustic = 0, language = 0, backoff = 0;
            ps_seg_prob(segment, &acoustic, &language, &backoff);
            text += std::string(ps_seg_word(segment)) + "[" + std::to_string(first) + "-" +
                    std::to_string(last) + " " + std::to_string(acoustic) + "] ";
        }
        return text;
    }

    // Sum of the acoustic scores of the best path and its frame count.
    std::pair<double, int> acousticScore() const {
        double sum = 0;
        for (ps_seg_t* segment = ps_seg_iter(decoder_); segment != nullptr; segment = ps_seg_next(segment)) {
            int32 acoustic = 0, language = 0, backoff = 0;
            ps_seg_prob(segment, &acoustic, &language, &backoff);
            sum += acoustic;
        }
        return {sum, ps_get_n_frames(decoder_)};
    }

private:
    cmd_ln_t* config_ = nullptr;
    ps_decoder_t* decoder_ = nullptr;
};

TRecogniser::TRecogniser(const TServerSettings& settings) : settings_(settings) {
    // No log stream: the decoder would print its whole configuration there. Its messages come to us.
    err_set_logfp(nullptr);
    err_set_callback(decoderLog, nullptr);
    endpointer_.setMargins(settings_.speechMarginDb, settings_.silenceMarginDb);
    buildDecoders();
}

TRecogniser::~TRecogniser() = default;

void TRecogniser::buildDecoders() {
    TDecoderArguments arguments;
    // The decoders start with no words: a context brings the few dozen it needs, which starts them in
    // a fraction of the time and memory of the full dictionary.
    const auto named = [&](const TDecoderArguments& list, const std::string& name) {
        return std::any_of(list.begin(), list.end(), [&](const auto& a) { return a.first == name; });
    };
    if (!named(settings_.decoder, "-dict")) {
        arguments.emplace_back("-dict", "/dev/null");
    }
    arguments.insert(arguments.end(), settings_.decoder.begin(), settings_.decoder.end());
    TDecoderArguments grammarArguments = arguments;
    if (speedBoost_) {
        grammarArguments.insert(grammarArguments.end(), settings_.speedBoost.begin(),
                                settings_.speedBoost.end());
    }
    // Later arguments win: drop the earlier ones of the same name, the parser refuses duplicates.
    const auto lastWins = [](const TDecoderArguments& list) {
        TDecoderArguments result;
        for (size_t i = 0; i < list.size(); ++i) {
            bool later = false;
            for (size_t j = i + 1; j < list.size(); ++j) {
                later = later || list[j].first == list[i].first;
            }
            if (!later) {
                result.push_back(list[i]);
            }
        }
        return result;
    };
    grammar_ = std::make_unique<TDecoder>(lastWins(grammarArguments));
    loop_.reset();
    if (settings_.rejectionThreshold != 0) {
        TDecoderArguments loopArguments = arguments;
        loopArguments.insert(loopArguments.end(), settings_.phoneLoop.begin(), settings_.phoneLoop.end());
        loop_ = std::make_unique<TDecoder>(lastWins(loopArguments));
    }
}

void TRecogniser::setSpeedBoost(bool on) {
    if (on == speedBoost_) {
        return;
    }
    speedBoost_ = on;
    open_ = false;
    decoding_ = false;
    buildDecoders();
    if (hasContext()) {
        applyContext();
    }
}

void TRecogniser::setRejectionThreshold(double threshold) {
    const bool rebuild = (threshold != 0) != (settings_.rejectionThreshold != 0);
    settings_.rejectionThreshold = threshold;
    if (rebuild) {
        open_ = false;
        decoding_ = false;
        buildDecoders();
        if (hasContext()) {
            applyContext();
        }
    }
}

void TRecogniser::setContext(const std::vector<TPhrase>& phrases, const TLexicon& lexicon,
                             const std::string& contextPath, std::string& notes) {
    std::set<std::string> words;
    for (const TPhrase& phrase : phrases) {
        words.insert(phrase.words.begin(), phrase.words.end());
    }
    std::map<std::string, TPronunciations> pronunciations = lexicon.pronounce(words, notes);
    for (const std::string& word : words) {
        if (pronunciations.count(word) == 0) {
            throw std::runtime_error("No pronunciation for the word \"" + word + "\".");
        }
    }
    for (const std::string& phone : lexicon.phones()) {
        pronunciations[phoneWord(phone)] = {phone};
    }
    // Abandon any open utterance: its grammar is going.
    endDecoding();
    open_ = false;
    decoding_ = false;
    phrases_ = phrases;
    pronunciations_ = std::move(pronunciations);
    try {
        applyContext();
    } catch (const std::runtime_error&) {
        // A refused context leaves the decoders as they were built; the old context goes with them.
        phrases_.clear();
        pronunciations_.clear();
        phraseByWords_.clear();
        buildDecoders();
        throw;
    }

    if (!contextPath.empty()) {
        fsg_model_t* grammar = ps_get_fsg(grammar_->get(), "context");
        if (grammar != nullptr) {
            const std::string fsgName = contextPath + ".fsg";
            const std::string partial = fsgName + "." + std::to_string(getpid()) + ".part";
            fsg_model_writefile(grammar, partial.c_str());
            if (std::rename(partial.c_str(), fsgName.c_str()) != 0) {
                std::remove(partial.c_str());
            }
        }
        std::string dictionary;
        for (const auto& [word, variants] : pronunciations_) {
            for (size_t i = 0; i < variants.size(); ++i) {
                dictionary +=
                    (i == 0 ? word : word + "(" + std::to_string(i + 1) + ")") + " " + variants[i] + "\n";
            }
        }
        writeWhole(contextPath + ".dict", dictionary);
    }
}

void TRecogniser::applyContext() {
    ps_decoder_t* ps = grammar_->get();
    grammar_->addWords(pronunciations_);
    logmath_t* logmath = ps_get_logmath(ps);
    const float32 weight = static_cast<float32>(cmd_ln_float32_r(ps_get_config(ps), "-lw"));
    const auto logOf = [&](double probability) {
        return static_cast<int32>(logmath_log(logmath, probability) * weight);
    };

    // States: 0 start, 1 end, then each phrase's inner states, then the garbage loop.
    int states = 2;
    for (const TPhrase& phrase : phrases_) {
        states += static_cast<int>(phrase.words.size());
    }
    const bool garbage = settings_.garbageEntry > 0;
    const int garbageState = states;
    if (garbage) {
        ++states;
    }
    const bool fillers = settings_.fillerEntry > 0;
    const int fillerState = states;
    if (fillers) {
        ++states;
    }
    fsg_model_t* grammar = fsg_model_init("context", logmath, weight, states);
    grammar->start_state = 0;
    grammar->final_state = 1;
    phraseByWords_.clear();
    const double phraseProbability =
        (1 - (garbage ? settings_.garbageEntry : 0) - (fillers ? 2 * settings_.fillerEntry : 0)) /
        static_cast<double>(phrases_.size());
    int next = 2;
    for (const TPhrase& phrase : phrases_) {
        std::string key;
        int from = 0;
        double probability = phraseProbability;
        for (const std::string& word : phrase.words) {
            const int to = next++;
            fsg_model_trans_add(grammar, from, to, logOf(probability),
                                fsg_model_word_add(grammar, word.c_str()));
            from = to;
            probability = 1.0;
            key += (key.empty() ? "" : " ") + word;
        }
        fsg_model_null_trans_add(grammar, from, 1, 0);
        if (phrase.noiseAfter) {
            fsg_model_trans_add(grammar, from, 1, logOf(0.5), fsg_model_word_add(grammar, kNoiseFiller));
        }
        phraseByWords_.emplace(key, phrase.name);
    }
    if (garbage) {
        const double entry = settings_.garbageEntry;
        const double phone = settings_.garbagePhone;
        for (const auto& [word, variants] : pronunciations_) {
            if (!isPhoneWord(word)) {
                continue;
            }
            const int id = fsg_model_word_add(grammar, word.c_str());
            fsg_model_trans_add(grammar, 0, garbageState, logOf(entry), id);
            fsg_model_trans_add(grammar, garbageState, garbageState, logOf(phone), id);
        }
        fsg_model_null_trans_add(grammar, garbageState, 1, 0);
    }
    if (fillers) {
        // Noise and unintelligible speech on their own: what is neither a phrase nor silence.
        for (const char* filler : {kNoiseFiller, kSpeechFiller}) {
            const int id = fsg_model_word_add(grammar, filler);
            fsg_model_trans_add(grammar, 0, fillerState, logOf(settings_.fillerEntry), id);
            fsg_model_trans_add(grammar, fillerState, fillerState, logOf(0.5), id);
        }
        fsg_model_null_trans_add(grammar, fillerState, 1, 0);
    }
    // Silence may come between words and around the phrase; the other fillers only where the phrase
    // allows noise. The decoder's own filler loops would let "+SPN+" swallow whole words ("go to sleep"
    // heard as SLEEP), so they are off (-fsgusefiller no).
    fsg_model_add_silence(grammar, "<sil>", -1, static_cast<float32>(settings_.silenceProbability));
    grammar_->useGrammar(grammar);

    if (loop_) {
        loop_->addWords(pronunciations_);
        ps_decoder_t* loopDecoder = loop_->get();
        logmath_t* loopLogmath = ps_get_logmath(loopDecoder);
        fsg_model_t* phoneLoop = fsg_model_init("loop", loopLogmath, weight, 2);
        phoneLoop->start_state = 0;
        phoneLoop->final_state = 1;
        // Anything at all: any phone after any other, noise and unintelligible speech.
        std::vector<std::string> loopWords = {kNoiseFiller, kSpeechFiller};
        for (const auto& [word, variants] : pronunciations_) {
            if (isPhoneWord(word)) {
                loopWords.push_back(word);
            }
        }
        for (const std::string& word : loopWords) {
            const int id = fsg_model_word_add(phoneLoop, word.c_str());
            fsg_model_trans_add(phoneLoop, 0, 1, 0, id);
            fsg_model_trans_add(phoneLoop, 1, 1, 0, id);
        }
        fsg_model_add_silence(phoneLoop, "<sil>", -1, static_cast<float32>(settings_.silenceProbability));
        loop_->useGrammar(phoneLoop);
    }
}

void TRecogniser::beginUtterance(int silenceMs, int failsafeMs) {
    endDecoding();
    endpointer_.begin(silenceMs, failsafeMs, settings_.maxUtteranceMs, settings_.minSpeechMs);
    open_ = true;
    decoding_ = false;
    status_ = 0;
    carry_.clear();
    preRoll_.clear();
    utteranceAudio_.clear();
    report_ = {};
}

void TRecogniser::endDecoding() {
    if (decoding_) {
        ps_end_utt(grammar_->get());
        if (loop_) {
            ps_end_utt(loop_->get());
        }
        decoding_ = false;
    }
}

void TRecogniser::startDecoding() {
    endDecoding();
    if (ps_start_utt(grammar_->get()) < 0 || (loop_ && ps_start_utt(loop_->get()) < 0)) {
        throw std::runtime_error("The recogniser could not start an utterance: " + takeDecoderError());
    }
    decoding_ = true;
}

void TRecogniser::feed(const int16_t* samples, size_t count) {
    upsampled_.assign(count * 2, 0);
    const double blend = settings_.upsamplingBlend;
    for (size_t i = 0; i < count; ++i) {
        // Doubled to keep the level: half of the stuffed samples are zero (or a share of their neighbours).
        const int current = samples[i];
        upsampled_[2 * i] = static_cast<int16_t>(std::clamp(current * 2, -32768, 32767));
        if (blend != 0) {
            const double between = 2 * blend * (previousSample_ + current);
            const size_t at = 2 * i == 0 ? 0 : 2 * i - 1;
            if (2 * i != 0) {
                upsampled_[at] = static_cast<int16_t>(std::clamp(std::lround(between), -32768L, 32767L));
            }
        }
        previousSample_ = current;
    }
    if (ps_process_raw(grammar_->get(), upsampled_.data(), upsampled_.size(), FALSE, FALSE) < 0 ||
        (loop_ && ps_process_raw(loop_->get(), upsampled_.data(), upsampled_.size(), FALSE, FALSE) < 0)) {
        throw std::runtime_error("The recogniser refused the audio: " + takeDecoderError());
    }
}

int TRecogniser::processAudio(const int16_t* samples, int count) {
    if (!open_ || status_ != 0 || count <= 0) {
        return status_;
    }
    const size_t preRollSamples = static_cast<size_t>(std::max(settings_.preRollMs, 0) /
                                                      TEndpointer::kFrameMs * TEndpointer::kFrameSamples);
    const auto keepTail = [&](std::vector<int16_t>& audio) {
        if (audio.size() > preRollSamples) {
            audio.erase(audio.begin(),
                        audio.begin() + static_cast<std::ptrdiff_t>(audio.size() - preRollSamples));
        }
    };
    // Fed in pieces of this many frames, so that little is left to decode when the end comes.
    constexpr size_t kFeedFrames = 8;
    size_t fed = utteranceAudio_.size();
    const auto feedPending = [&] {
        if (utteranceAudio_.size() > fed) {
            feed(utteranceAudio_.data() + fed, utteranceAudio_.size() - fed);
            fed = utteranceAudio_.size();
        }
    };
    carry_.insert(carry_.end(), samples, samples + count);
    size_t at = 0;
    while (status_ == 0 && carry_.size() - at >= static_cast<size_t>(TEndpointer::kFrameSamples)) {
        const int16_t* frame = carry_.data() + at;
        at += TEndpointer::kFrameSamples;
        const bool wasWaiting = endpointer_.state() == TEndpointer::TState::Waiting;
        const TEndpointer::TState state = endpointer_.addFrame(frame);
        if (state == TEndpointer::TState::Waiting) {
            if (endpointer_.falseStart()) {
                // Too short for a command: start over, the last moments becoming the next pre-roll.
                endDecoding();
                preRoll_ = std::move(utteranceAudio_);
                utteranceAudio_.clear();
                fed = 0;
            }
            preRoll_.insert(preRoll_.end(), frame, frame + TEndpointer::kFrameSamples);
            keepTail(preRoll_);
            continue;
        }
        if (wasWaiting) {
            startDecoding();
            utteranceAudio_ = std::move(preRoll_);
            preRoll_.clear();
            fed = 0;
        }
        utteranceAudio_.insert(utteranceAudio_.end(), frame, frame + TEndpointer::kFrameSamples);
        if (state == TEndpointer::TState::Complete) {
            status_ = 1;
        } else if (state == TEndpointer::TState::TooLong) {
            status_ = -1;
        }
        if (utteranceAudio_.size() - fed >= kFeedFrames * TEndpointer::kFrameSamples || status_ != 0) {
            feedPending();
        }
    }
    if (decoding_) {
        feedPending();
    }
    carry_.erase(carry_.begin(), carry_.begin() + static_cast<std::ptrdiff_t>(at));
    return status_;
}

std::string TRecogniser::endUtterance() {
    std::string text;
    if (decoding_) {
        endDecoding();
        if (status_ != -1) {
            text = decide();
        }
    }
    open_ = false;
    status_ = 0;
    return text;
}

double TRecogniser::speechFramesPerPhone() const {
    int phones = 0;
    for (ps_seg_t* segment = ps_seg_iter(grammar_->get()); segment != nullptr;
         segment = ps_seg_next(segment)) {
        std::string word = ps_seg_word(segment);
        const auto open = word.find('(');
        const int variant = open == std::string::npos ? 0 : std::atoi(word.c_str() + open + 1) - 1;
        const auto found = pronunciations_.find(word.substr(0, open));
        if (found == pronunciations_.end() || variant < 0 ||
            variant >= static_cast<int>(found->second.size())) {
            continue;
        }
        const std::string& pronunciation = found->second[static_cast<size_t>(variant)];
        phones += 1 + static_cast<int>(std::count(pronunciation.begin(), pronunciation.end(), ' '));
    }
    return phones == 0 ? 0.0 : endpointer_.speechMs() / static_cast<double>(TEndpointer::kFrameMs) / phones;
}

std::string TRecogniser::decide() {
    int32 score = 0;
    const char* hypothesis = ps_get_hyp(grammar_->get(), &score);
    report_.hypothesis = hypothesis != nullptr ? hypothesis : "";
    if (traceEnabled()) {
        trace("best path: " + grammar_->segments());
        if (loop_) {
            trace("phone loop: " + loop_->segments());
        }
    }
    const auto [phraseScore, frames] = grammar_->acousticScore();
    report_.frames = frames;
    const auto reject = [&](const std::string& reason) {
        report_.rejected = true;
        report_.reason = reason;
        trace("rejected \"" + report_.hypothesis + "\": " + reason);
        return std::string();
    };
    if (endpointer_.speechMs() < settings_.minSpeechMs) {
        return reject("too little speech");
    }
    // Fillers and the garbage loop leave their own words in the hypothesis.
    std::string key;
    bool garbage = false;
    size_t start = 0;
    while (start < report_.hypothesis.size()) {
        size_t end = report_.hypothesis.find(' ', start);
        if (end == std::string::npos) {
            end = report_.hypothesis.size();
        }
        const std::string word = report_.hypothesis.substr(start, end - start);
        start = end + 1;
        if (word.empty() || word.front() == '[' || word.front() == '<') {
            continue;
        }
        if (isPhoneWord(word)) {
            garbage = true;
            continue;
        }
        key += (key.empty() ? "" : " ") + word.substr(0, word.find('('));
    }
    if (garbage) {
        return reject("garbage branch");
    }
    const auto phrase = phraseByWords_.find(key);
    if (phrase == phraseByWords_.end()) {
        return reject("no phrase");
    }
    if (loop_ && frames > 0) {
        const auto [loopScore, loopFrames] = loop_->acousticScore();
        report_.confidence = (phraseScore - loopScore) / frames;
        if (report_.confidence < -settings_.rejectionThreshold) {
            return reject("confidence " + std::to_string(report_.confidence));
        }
        (void)loopFrames;
    }
    // A phrase stretched over far more speech than its phones take is a longer sentence squeezed into it.
    report_.framesPerPhone = speechFramesPerPhone();
    if (settings_.maxFramesPerPhone > 0 && report_.framesPerPhone > settings_.maxFramesPerPhone) {
        return reject("speech too long for the phrase, " + std::to_string(report_.framesPerPhone) +
                      " frames a phone");
    }
    report_.text = phrase->second;
    trace("recognised \"" + report_.text + "\", confidence " + std::to_string(report_.confidence) + ", " +
          std::to_string(report_.framesPerPhone) + " frames a phone");
    return report_.text;
}

} // namespace quillon::phonalyx
