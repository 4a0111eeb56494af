// Measures the speech server on generated speech, through the program's own binding:
//  1. sentence accuracy on two robots' phrase lists, multi-word and single-word phrases apart;
//  2. false accepts: ordinary sentences and noise clips that came back as a phrase;
//  3. real-time factor, and the time from the end of speech to the result with audio arriving in the
//     recorder's buffers of an eighth of a second (1000 samples at 8000 per second);
//  4. engine start-up time and memory.
// Usage: speech_bench [--corpus DIR] [--silence MS] [--failsafe MS] [--renditions N] [--boost] [--verbose]
//                     [--quick]

#include "AppPaths.h"
#include "LatencyReport.h"
#include "SpeechCorpus.h"
#include "SphinxLink.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <string>

using namespace quillon;
using namespace quillon::testing;
using namespace quillon::bench;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kSampleRate = 8000;
// Samples per buffer of the recorder's queue.
constexpr size_t kBufferSamples = 1000;

long residentKb(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field, 0) == 0) {
            return std::atol(line.c_str() + std::strlen(field));
        }
    }
    return 0;
}

struct TOutcome {
    std::string text;
    double audioSeconds = 0;
    double processingMs = 0;
    // End of speech to the result, with the audio arriving in real time; negative when no end was found.
    double latencyMs = -1;
};

TOutcome recognise(TSphinxLink& link, const TSpeechCorpus::TUtterance& utterance, int silenceMs,
                   int failsafeMs) {
    const TDynamicSmallIntArray samples = loadRawAudioFile(utterance.rawFile);
    TOutcome outcome;
    link.beginUtterance(silenceMs, failsafeMs);
    bool over = false;
    size_t fed = 0;
    double lastCallMs = 0;
    while (!over && fed < samples.size()) {
        const size_t count = std::min(kBufferSamples, samples.size() - fed);
        const TDynamicSmallIntArray buffer(samples.begin() + static_cast<std::ptrdiff_t>(fed),
                                           samples.begin() + static_cast<std::ptrdiff_t>(fed + count));
        const auto started = Clock::now();
        int aux = 0;
        bool tooLong = false;
        over = link.processAudio(buffer, aux, tooLong);
        lastCallMs = ms(Clock::now() - started);
        outcome.processingMs += lastCallMs;
        fed += count;
    }
    const auto started = Clock::now();
    outcome.text = link.endUtterance();
    const double endMs = ms(Clock::now() - started);
    outcome.processingMs += endMs;
    outcome.audioSeconds = static_cast<double>(fed) / kSampleRate;
    if (over) {
        // The last buffer arrived when its last sample was recorded; the engine was idle by then.
        const double arrivalMs = 1000.0 * static_cast<double>(fed) / kSampleRate;
        const double speechEndMs = 1000.0 * utterance.speechEnd / kSampleRate;
        outcome.latencyMs = arrivalMs - speechEndMs + lastCallMs + endMs;
    }
    return outcome;
}

struct TTally {
    int count = 0;
    int correct = 0;
    int wrong = 0;
    int rejected = 0;
};

} // namespace

int main(int argc, char** argv) {
    std::string corpusFolder = GetExePath() + "temp/speech-bench/";
    int silenceMs = 300;
    int failsafeMs = 600;
    int renditions = 2;
    bool boost = false;
    bool verbose = false;
    // One robot's phrases and nothing else: quick comparisons of settings.
    bool quick = false;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        const auto value = [&] {
            return i + 1 < argc ? std::string(argv[++i]) : std::string();
        };
        if (argument == "--corpus") {
            corpusFolder = value();
        } else if (argument == "--silence") {
            silenceMs = std::stoi(value());
        } else if (argument == "--failsafe") {
            failsafeMs = std::stoi(value());
        } else if (argument == "--renditions") {
            renditions = std::stoi(value());
        } else if (argument == "--boost") {
            boost = true;
        } else if (argument == "--verbose") {
            verbose = true;
        } else if (argument == "--quick") {
            quick = true;
        } else {
            std::fprintf(stderr, "usage: speech_bench [--corpus DIR] [--silence MS] [--failsafe MS] "
                                 "[--renditions N] [--boost] [--verbose] [--quick]\n");
            return 2;
        }
    }

    std::vector<std::string> robots = {"ROBOSAPIEN_V1", "ROBORAPTOR_V1"};
    if (quick) {
        robots.resize(1);
    }
    std::map<std::string, TDynamicStringArray> phrases;
    TSpeechCorpus corpus(corpusFolder);
    for (const std::string& robot : robots) {
        phrases[robot] = TSpeechCorpus::robotPhrases(GetExePath() + "codes/", robot);
        corpus.addPhrases(robot, phrases[robot], renditions);
    }
    if (!quick) {
        corpus.addOutOfList(64);
        corpus.addNoise(20);
    }
    std::printf("Generating %zu utterances in %s ...\n", corpus.utterances().size(), corpusFolder.c_str());
    std::fflush(stdout);
    corpus.generate(QUILLON_SPEECH_GENERATOR);

    const std::string sphinx = GetExePath() + "sphinx/";
    const long rssBefore = residentKb("VmRSS:");
    const auto startup = Clock::now();
    TSphinxLink link(sphinx, sphinx, "config-sphinx.txt");
    const double openMs = ms(Clock::now() - startup);
    if (boost) {
        link.set_N(1, 1.0);
    }

    std::map<TSpeechCorpus::TKind, TTally> tallies;
    std::map<std::string, TTally> byVoice;
    TTally withBackground;
    std::vector<double> latencies;
    double audioSeconds = 0;
    double processingMs = 0;
    double contextMs = 0;
    long rssWithContext = 0;
    int noEnd = 0;
    for (const std::string& robot : robots) {
        const auto started = Clock::now();
        link.setContext(sphinx + "phonalyx-ctx", phrases[robot]);
        contextMs = std::max(contextMs, ms(Clock::now() - started));
        rssWithContext = std::max(rssWithContext, residentKb("VmRSS:"));
        for (const TSpeechCorpus::TUtterance& utterance : corpus.utterances()) {
            const bool inList = utterance.kind == TSpeechCorpus::TKind::MultiWord ||
                                utterance.kind == TSpeechCorpus::TKind::SingleWord;
            if (inList && utterance.name.rfind(robot, 0) != 0) {
                continue;
            }
            const TOutcome outcome = recognise(link, utterance, silenceMs, failsafeMs);
            TTally& tally = tallies[utterance.kind];
            ++tally.count;
            const std::string first = outcome.text.substr(0, outcome.text.find(' '));
            if (first.empty()) {
                ++tally.rejected;
            } else if (first == utterance.expected) {
                ++tally.correct;
            } else {
                ++tally.wrong;
            }
            if (inList) {
                for (TTally* t :
                     {&byVoice[utterance.voice], utterance.background.empty() ? nullptr : &withBackground}) {
                    if (t != nullptr) {
                        ++t->count;
                        t->correct += first == utterance.expected ? 1 : 0;
                        t->rejected += first.empty() ? 1 : 0;
                    }
                }
            }
            audioSeconds += outcome.audioSeconds;
            processingMs += outcome.processingMs;
            if (outcome.latencyMs >= 0) {
                latencies.push_back(outcome.latencyMs);
            } else if (inList) {
                ++noEnd;
            }
            if (verbose) {
                std::printf("%-12s %-60s -> %-28s %s\n", TSpeechCorpus::kindName(utterance.kind),
                            utterance.name.c_str(), outcome.text.c_str(),
                            first == utterance.expected ? "" : (inList ? "MISS" : "FALSE ACCEPT"));
            }
        }
    }

    std::printf("\nSpeech server on espeak-ng speech, silence %d ms, failsafe %d ms%s\n", silenceMs,
                failsafeMs, boost ? ", speed boost" : "");
    const auto percent = [](int part, int whole) {
        return whole == 0 ? 0.0 : 100.0 * part / whole;
    };
    for (const auto kind : {TSpeechCorpus::TKind::MultiWord, TSpeechCorpus::TKind::SingleWord}) {
        const TTally& t = tallies[kind];
        std::printf("%-12s accuracy %5.1f %%  (%d of %d; %d wrong phrase, %d rejected)   target %s\n",
                    TSpeechCorpus::kindName(kind), percent(t.correct, t.count), t.correct, t.count, t.wrong,
                    t.rejected, kind == TSpeechCorpus::TKind::MultiWord ? ">= 95 %" : ">= 90 %");
    }
    std::printf("by voice (both kinds of phrase):");
    for (const auto& [voice, t] : byVoice) {
        std::printf("  %s %.0f %%", voice.c_str(), percent(t.correct, t.count));
    }
    std::printf("\nwith background noise: %.0f %% (%d of %d)\n",
                percent(withBackground.correct, withBackground.count), withBackground.correct,
                withBackground.count);
    const TTally& sentences = tallies[TSpeechCorpus::TKind::OutOfList];
    const TTally& noise = tallies[TSpeechCorpus::TKind::Noise];
    const int accepted = sentences.correct + sentences.wrong + noise.correct + noise.wrong;
    std::printf("false accepts %5.1f %%  (sentences %d of %d, noise %d of %d)   target <= 5 %%\n",
                percent(accepted, sentences.count + noise.count), sentences.wrong, sentences.count,
                noise.wrong, noise.count);
    std::printf("real-time factor %.4f  (%.1f s of audio in %.1f s)   target <= 0.05\n",
                processingMs / 1000.0 / audioSeconds, audioSeconds, processingMs / 1000.0);
    report("end of speech -> result (target <= 300 ms)", latencies);
    if (noEnd > 0) {
        std::printf("in-list utterances without a detected end: %d\n", noEnd);
    }
    std::printf("engine start-up %.0f ms (library, engine, phonetic definitions), context %.0f ms\n", openMs,
                contextMs);
    std::printf("memory: %.1f MB resident for the engine with a context (process peak %.1f MB)\n",
                static_cast<double>(rssWithContext - rssBefore) / 1024.0,
                static_cast<double>(residentKb("VmHWM:")) / 1024.0);
    return 0;
}
