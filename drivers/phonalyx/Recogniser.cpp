#include "Recogniser.h"

#include "Decoder.h"
#include "FileHelpers.h"
#include "SecondOpinion.h"
#include "ServerTrace.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <pocketsphinx.h>
#include <set>
#include <sphinxbase/fsg_model.h>
#include <stdexcept>
#include <unistd.h>

namespace quillon::phonalyx {

namespace {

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

TRecogniser::TRecogniser(const TServerSettings& settings) : settings_(settings) {
    routeDecoderMessages();
    endpointer_.setMargins(settings_.speechMarginDb, settings_.silenceMarginDb);
    if (settings_.noiseSuppressionDb < 0) {
        suppressor_ = std::make_unique<TNoiseSuppressor>(settings_.noiseSuppressionDb);
    }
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
    // The cepstral mean learnt so far outlives the decoders: rebuilt ones go on from where it was.
    const std::vector<float> mean = grammar_ ? grammar_->cepstralMean() : settings_.initialCepstralMean;
    grammar_ = std::make_unique<TDecoder>(lastWins(grammarArguments));
    loop_.reset();
    second_.reset();
    if (settings_.rejectionThreshold != 0) {
        TDecoderArguments loopArguments = arguments;
        loopArguments.insert(loopArguments.end(), settings_.phoneLoop.begin(), settings_.phoneLoop.end());
        loop_ = std::make_unique<TDecoder>(lastWins(loopArguments));
    }
    if (!settings_.languageModel.empty()) {
        TDecoderArguments languageArguments = arguments;
        languageArguments.insert(languageArguments.end(), settings_.languageDecoder.begin(),
                                 settings_.languageDecoder.end());
        second_ = std::make_unique<TSecondOpinion>(lastWins(languageArguments), settings_.languageModel,
                                                   settings_.languageWords, settings_.lexicon);
    }
    if (!mean.empty()) {
        setCepstralMean(mean);
    }
}

std::vector<TDecoder*> TRecogniser::decoders() const {
    std::vector<TDecoder*> all = {grammar_.get()};
    if (loop_) {
        all.push_back(loop_.get());
    }
    if (second_) {
        all.push_back(&second_->decoder());
    }
    return all;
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
                             std::string& notes) {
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
}

void TRecogniser::writeContextFiles(const std::string& contextPath) const {
    if (fsg_model_t* grammar = ps_get_fsg(grammar_->get(), "context")) {
        char* text = nullptr;
        size_t size = 0;
        std::FILE* memory = open_memstream(&text, &size);
        if (memory == nullptr) {
            throw std::runtime_error("Unable to write the grammar of the context: out of memory.");
        }
        fsg_model_write(grammar, memory);
        std::fclose(memory);
        const std::string fsg(text, size);
        std::free(text);
        StringToFile(fsg, contextPath + ".fsg");
    }
    std::string dictionary;
    for (const auto& [word, variants] : pronunciations_) {
        for (size_t i = 0; i < variants.size(); ++i) {
            dictionary +=
                (i == 0 ? word : word + "(" + std::to_string(i + 1) + ")") + " " + variants[i] + "\n";
        }
    }
    StringToFile(dictionary, contextPath + ".dict");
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
    if (second_) {
        std::map<std::string, TPronunciations> words;
        for (const auto& [word, variants] : pronunciations_) {
            if (!isPhoneWord(word)) {
                words.emplace(word, variants);
            }
        }
        second_->setContext(words);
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
        for (TDecoder* decoder : decoders()) {
            ps_end_utt(decoder->get());
        }
        decoding_ = false;
    }
}

void TRecogniser::startDecoding() {
    endDecoding();
    for (TDecoder* decoder : decoders()) {
        if (ps_start_utt(decoder->get()) < 0) {
            throw std::runtime_error("The recogniser could not start an utterance: " + takeDecoderError());
        }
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
    const auto decode = [this](TDecoder& decoder) {
        if (ps_process_raw(decoder.get(), upsampled_.data(), upsampled_.size(), FALSE, FALSE) < 0) {
            throw std::runtime_error("The recogniser refused the audio: " + takeDecoderError());
        }
    };
    if (!loop_) {
        for (TDecoder* decoder : decoders()) {
            decode(*decoder);
        }
        return;
    }
    // The phone loop on the helper thread, the grammar and the second opinion here: about even shares.
    helper_.run([&] { decode(*loop_); },
                [&] {
                    decode(*grammar_);
                    if (second_) {
                        decode(second_->decoder());
                    }
                });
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
        int16_t* frame = carry_.data() + at;
        at += TEndpointer::kFrameSamples;
        if (suppressor_) {
            // Always, so that the noise estimate follows the room; the decoders hear the result only
            // where the room is noisy.
            std::copy(frame, frame + TEndpointer::kFrameSamples, suppressed_.begin());
            suppressor_->process(suppressed_.data());
        }
        const bool wasWaiting = endpointer_.state() == TEndpointer::TState::Waiting;
        const TEndpointer::TState state = endpointer_.addFrame(frame);
        if (suppressor_ && endpointer_.backgroundLevel() >= settings_.noiseSuppressionAboveDb) {
            std::copy(suppressed_.begin(), suppressed_.end(), frame);
        }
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
        } else if (earlyEndDue()) {
            // Every decoder gets all the audio first, so the rejection judges the same frames the
            // grammar's path covers.
            feedPending();
            if (phraseComplete()) {
                status_ = 1;
            }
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
        heardSpeech_ = true;
        if (status_ != -1) {
            text = decide();
        }
    }
    open_ = false;
    status_ = 0;
    return text;
}

std::vector<float> TRecogniser::cepstralMean() const {
    return grammar_->cepstralMean();
}

void TRecogniser::setCepstralMean(const std::vector<float>& mean) {
    for (TDecoder* decoder : decoders()) {
        decoder->setCepstralMean(mean);
    }
}

TRecogniser::TPathLength TRecogniser::pathLength() const {
    TPathLength length;
    for (ps_seg_t* segment = ps_seg_iter(grammar_->get()); segment != nullptr;
         segment = ps_seg_next(segment)) {
        std::string word = ps_seg_word(segment);
        const auto open = word.find('(');
        const int variant = open == std::string::npos ? 0 : std::atoi(word.c_str() + open + 1) - 1;
        const auto found = pronunciations_.find(word.substr(0, open));
        if (found == pronunciations_.end() || variant < 0 ||
            variant >= static_cast<int>(found->second.size())) {
            continue; // silence, fillers
        }
        const std::string& pronunciation = found->second[static_cast<size_t>(variant)];
        length.phones += 1 + static_cast<int>(std::count(pronunciation.begin(), pronunciation.end(), ' '));
        int start = 0;
        int end = 0;
        ps_seg_frames(segment, &start, &end);
        length.wordFrames += end - start + 1;
    }
    return length;
}

namespace {

// The words of a hypothesis without fillers and silences, variants as their word; garbage is set
// when the garbage loop took part.
std::vector<std::string> hypothesisWords(const std::string& hypothesis, bool& garbage) {
    std::vector<std::string> words;
    size_t start = 0;
    while (start < hypothesis.size()) {
        size_t end = hypothesis.find(' ', start);
        if (end == std::string::npos) {
            end = hypothesis.size();
        }
        const std::string word = hypothesis.substr(start, end - start);
        start = end + 1;
        if (isFillerOrSilence(word)) {
            continue;
        }
        if (isPhoneWord(word)) {
            garbage = true;
            continue;
        }
        words.push_back(word.substr(0, word.find('(')));
    }
    return words;
}

std::string blankJoined(const std::vector<std::string>& words) {
    std::string text;
    for (const std::string& word : words) {
        text += (text.empty() ? "" : " ") + word;
    }
    return text;
}

// Length of the longest common subsequence: the phrase's words heard in their order.
int wordsInOrder(const std::vector<std::string>& phrase, const std::vector<std::string>& heard) {
    std::vector<std::vector<int>> table(phrase.size() + 1, std::vector<int>(heard.size() + 1, 0));
    for (size_t i = 1; i <= phrase.size(); ++i) {
        for (size_t j = 1; j <= heard.size(); ++j) {
            table[i][j] = phrase[i - 1] == heard[j - 1] ? table[i - 1][j - 1] + 1
                                                        : std::max(table[i - 1][j], table[i][j - 1]);
        }
    }
    return table[phrase.size()][heard.size()];
}

// Score of the best hypothesis minus that of the best one naming other words, both as the decoder's
// lattice ranks them; a large value when no other words came close enough to be in it. The lattice's
// first entry need not be the best path's words (in noise it is often a filler alone), so the
// phrase's own entry is looked for rather than taken to be the first; when the lattice ranks other
// words above it there is no gap.
double secondBestGap(ps_decoder_t* ps, const std::vector<std::string>& best) {
    constexpr int kMostHypotheses = 30;
    constexpr double kNothingElse = 1e6;
    std::optional<double> same;
    std::optional<double> other;
    ps_nbest_t* nbest = ps_nbest(ps);
    for (int n = 0; nbest != nullptr && n < kMostHypotheses && !(same && other); ++n) {
        int32 score = 0;
        const char* text = ps_nbest_hyp(nbest, &score);
        if (text != nullptr) {
            bool garbage = false;
            const std::vector<std::string> words = hypothesisWords(text, garbage);
            // Silence or noise alone is the filler branch's business, not a rival phrase.
            if (!words.empty()) {
                std::optional<double>& slot = words == best && !garbage ? same : other;
                if (!slot) {
                    slot = score;
                }
            }
        }
        nbest = ps_nbest_next(nbest);
    }
    if (nbest != nullptr) {
        ps_nbest_free(nbest);
    }
    if (!other) {
        return kNothingElse;
    }
    // Never below 0, so that a limit of 0 is no limit.
    return same ? std::max(*same - *other, 0.0) : 0.0;
}

} // namespace

bool TRecogniser::earlyEndDue() const {
    const int early = settings_.earlyEndMs;
    const int quiet = endpointer_.quietMs();
    if (early <= 0 || quiet < early || endpointer_.speechMs() < settings_.minSpeechMs) {
        return false;
    }
    // At the early end, then again with every piece fed: a path still inside its last word may
    // have left it by then.
    constexpr int kRecheckMs = 80;
    return (quiet - early) % kRecheckMs == 0;
}

bool TRecogniser::phraseComplete() const {
    ps_decoder_t* ps = grammar_->get();
    int32 score = 0;
    const char* hypothesis = ps_get_hyp(ps, &score);
    if (hypothesis == nullptr) {
        return false;
    }
    bool garbage = false;
    const std::string key = blankJoined(hypothesisWords(hypothesis, garbage));
    if (garbage || phraseByWords_.count(key) == 0) {
        return false;
    }
    // "turn" waits for the whole silence when "turn left" is a phrase too: the speaker may only be
    // pausing between its words.
    const auto longer = phraseByWords_.upper_bound(key);
    if (longer != phraseByWords_.end() && longer->first.compare(0, key.size() + 1, key + " ") == 0) {
        return false;
    }
    // The path must have gone on from the last word into the silence (or the noise) after it: a
    // path that ends on the word itself may still be stretching the word over the quiet.
    std::string last;
    for (ps_seg_t* segment = ps_seg_iter(ps); segment != nullptr; segment = ps_seg_next(segment)) {
        last = ps_seg_word(segment);
    }
    const bool ended = !last.empty() && isFillerOrSilence(last);
    if (ended) {
        trace("early end on \"" + key + "\" after " + std::to_string(endpointer_.quietMs()) + " ms of quiet");
    }
    return ended;
}

void TRecogniser::setDecisionLog(const std::string& fileName) {
    decisionLog_ = fileName;
}

void TRecogniser::logDecision() const {
    if (decisionLog_.empty()) {
        return;
    }
    std::ofstream log(decisionLog_, std::ios::app);
    const TUtteranceReport& r = report_;
    log << r.phrase << '\t' << r.text << '\t' << r.speechMs << '\t' << r.frames << '\t' << r.phones << '\t'
        << r.confidence << '\t' << r.languageConfidence << '\t' << r.wordsMatched << '\t' << r.wordsExtra
        << '\t' << r.margin << '\t' << r.framesPerPhone << '\t' << r.languageWords << '\t' << r.hypothesis
        << '\t' << r.reason << '\t' << r.voiced << '\t' << r.background << '\t' << r.wordFramesPerPhone
        << '\n';
}

std::string TRecogniser::rejection(size_t phraseWords) const {
    const TUtteranceReport& r = report_;
    if (r.speechMs < settings_.minSpeechMs) {
        return "too little speech";
    }
    if (r.phrase.empty()) {
        return "no phrase";
    }
    if (r.voiced < settings_.minVoicedShare) {
        return "hardly voiced, " + std::to_string(r.voiced);
    }
    // Single words are what chatter is most easily taken for: they may have limits of their own.
    const bool single = phraseWords == 1;
    const auto limit = [&](const std::optional<double>& singleWord, const std::optional<double>& general) {
        return single && singleWord ? singleWord : general;
    };
    const std::optional<double> loopLimit =
        limit(settings_.singleWordRejectionThreshold,
              settings_.rejectionThreshold != 0 ? std::optional<double>(settings_.rejectionThreshold)
                                                : std::nullopt);
    if (loop_ && loopLimit && r.confidence < -*loopLimit) {
        return "below the phone loop, " + std::to_string(r.confidence);
    }
    const std::optional<double> languageLimit =
        limit(settings_.singleWordLanguageThreshold, settings_.languageThreshold);
    if (second_ && languageLimit && r.languageConfidence < -*languageLimit) {
        return "below the second opinion (" + r.languageWords + "), " + std::to_string(r.languageConfidence);
    }
    const std::optional<double> marginLimit = limit(settings_.singleWordMinMargin, settings_.minMargin);
    if (marginLimit && r.margin < *marginLimit) {
        return "another phrase as likely, margin " + std::to_string(r.margin);
    }
    // A phrase stretched over far more speech than its phones take is a longer sentence squeezed into it.
    const std::optional<double> framesLimit = limit(
        settings_.singleWordMaxFramesPerPhone,
        settings_.maxFramesPerPhone > 0 ? std::optional<double>(settings_.maxFramesPerPhone) : std::nullopt);
    if (framesLimit && r.framesPerPhone > *framesLimit) {
        return "speech too long for the phrase, " + std::to_string(r.framesPerPhone) + " frames a phone";
    }
    return {};
}

std::string TRecogniser::decide() {
    int32 score = 0;
    const char* hypothesis = ps_get_hyp(grammar_->get(), &score);
    TUtteranceReport& r = report_;
    r.hypothesis = hypothesis != nullptr ? hypothesis : "";
    if (traceEnabled()) {
        trace("best path: " + grammar_->segments());
        if (loop_) {
            trace("phone loop: " + loop_->segments());
        }
        if (second_) {
            trace("second opinion: " + second_->decoder().segments());
        }
    }
    const auto [phraseScore, frames] = grammar_->acousticScore();
    r.frames = frames;
    r.speechMs = endpointer_.speechMs();
    r.voiced = endpointer_.voicedShare();
    r.background = endpointer_.backgroundLevel();
    // Fillers and the garbage loop leave their own words in the hypothesis.
    bool garbage = false;
    const std::vector<std::string> words = hypothesisWords(r.hypothesis, garbage);
    const auto phrase = garbage ? phraseByWords_.end() : phraseByWords_.find(blankJoined(words));
    if (phrase != phraseByWords_.end()) {
        r.phrase = phrase->second;
        const TPathLength length = pathLength();
        r.phones = length.phones;
        r.framesPerPhone =
            r.phones == 0 ? 0.0 : r.speechMs / static_cast<double>(TEndpointer::kFrameMs) / r.phones;
        r.wordFramesPerPhone = r.phones == 0 ? 0.0 : length.wordFrames / static_cast<double>(r.phones);
        if (frames > 0 && loop_) {
            r.confidence = (phraseScore - loop_->acousticScore().first) / frames;
        }
        if (frames > 0 && second_) {
            r.languageConfidence = (phraseScore - second_->decoder().acousticScore().first) / frames;
            const std::vector<std::string> heard = second_->decoder().words();
            r.languageWords = blankJoined(heard);
            r.wordsMatched = wordsInOrder(words, heard);
            r.wordsExtra = static_cast<int>(heard.size()) - r.wordsMatched;
        }
        // The lattice search costs time at the end of the utterance: only when something reads it.
        const bool marginWanted =
            settings_.minMargin || settings_.singleWordMinMargin || !decisionLog_.empty();
        if (frames > 0 && marginWanted) {
            r.margin = secondBestGap(grammar_->get(), words) / frames;
        }
    }
    r.reason = rejection(words.size());
    r.rejected = !r.reason.empty();
    r.text = r.rejected ? std::string() : r.phrase;
    logDecision();
    if (r.rejected) {
        trace("rejected \"" + r.hypothesis + "\": " + r.reason);
        return {};
    }
    trace("recognised \"" + r.text + "\", confidence " + std::to_string(r.confidence) + ", " +
          std::to_string(r.framesPerPhone) + " frames a phone");
    return r.text;
}

} // namespace quillon::phonalyx
