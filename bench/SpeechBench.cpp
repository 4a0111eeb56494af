// Measures the speech server on generated speech, through the program's own binding, on the corpus of
// tools/speech/corpus: its tuning half (where the settings were chosen) and its test half (speech the
// tuning never saw), each table per synthesiser and voice:
//  1. accuracy on two robots' phrase lists, multi-word and single-word phrases apart;
//  2. false accepts: out-of-list sentences (everyday speech, near misses, single words) and noise clips
//     that came back as a phrase;
//  3. real-time factor, and the time from the end of speech to the result with audio arriving in the
//     recorder's buffers of an eighth of a second (1000 samples at 8000 per second);
//  4. engine start-up time and memory.
// Each voice is one listening session: a fresh engine hears that voice's phrases, sentences and a share
// of the noise clips, as one user's session would, so the engine's normalisation follows the speaker.
// Usage: speech_bench [--half tuning|test|both] [--config FILE] [--corpus DIR] [--silence MS]
//                     [--failsafe MS] [--boost] [--quick] [--features FILE] [--verbose]

#include "AppPaths.h"
#include "FileHelpers.h"
#include "LatencyReport.h"
#include "SpeechCorpus.h"
#include "SphinxLink.h"

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>

using namespace quillon;
using namespace quillon::testbed;
using namespace quillon::bench;
using Clock = std::chrono::steady_clock;
using TKind = TSpeechCorpus::TKind;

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
    // The process's CPU time over the same calls: what the decoding costs on all the engine's threads,
    // however busy the machine.
    double cpuMs = 0;
    // End of speech to the result, with the audio arriving in real time; negative when no end was found.
    double latencyMs = -1;
};

// The process's CPU time: the server decodes on the caller's thread and its helper.
double processCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
}

TOutcome recognise(TSphinxLink& link, const TSpeechCorpus::TUtterance& utterance, int silenceMs,
                   int failsafeMs) {
    const TDynamicSmallIntArray samples = loadRawAudioFile(utterance.rawFile);
    TOutcome outcome;
    const double cpuStarted = processCpuMs();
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
    outcome.cpuMs = processCpuMs() - cpuStarted;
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
    void add(bool right, bool accepted) {
        ++count;
        correct += right ? 1 : 0;
        wrong += accepted && !right ? 1 : 0;
        rejected += accepted ? 0 : 1;
    }
};

double percent(int part, int whole) {
    return whole == 0 ? 0.0 : 100.0 * part / whole;
}

// Tallies of one row of a table: phrases by kind, out-of-list sentences by their kind, noise.
struct TRow {
    std::map<TKind, TTally> kinds;
    std::map<std::string, TTally> sentenceKinds;
};

std::string cell(const TTally& t, bool accepted) {
    if (t.count == 0) {
        return "      -        ";
    }
    char text[32];
    const int part = accepted ? t.count - t.rejected : t.correct;
    std::snprintf(text, sizeof text, "%5.1f %% %3d/%-4d", percent(part, t.count), part, t.count);
    return text;
}

void printTable(const std::string& half, const std::map<std::string, TRow>& rows) {
    std::printf(
        "\n%-6s half                          multi-word          single-word         out-of-list accepted\n",
        half.c_str());
    for (const auto& [label, row] : rows) {
        const auto tally = [&](TKind kind) {
            const auto found = row.kinds.find(kind);
            return found == row.kinds.end() ? TTally() : found->second;
        };
        std::printf("  %-32s %s   %s   %s\n", label.c_str(), cell(tally(TKind::MultiWord), false).c_str(),
                    cell(tally(TKind::SingleWord), false).c_str(),
                    cell(tally(TKind::OutOfList), true).c_str());
    }
}

} // namespace

int main(int argc, char** argv) {
    std::string corpusFolder = GetExePath() + "temp/speech-bench/";
    std::string configFile = "config-sphinx.txt";
    std::string featuresFile;
    std::set<std::string> halves = {"tuning", "test"};
    int silenceMs = 300;
    int failsafeMs = 600;
    bool boost = false;
    bool verbose = false;
    // One robot, every other phrase and sentence: quick comparisons of settings.
    bool quick = false;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        const auto value = [&] {
            return i + 1 < argc ? std::string(argv[++i]) : std::string();
        };
        if (argument == "--corpus") {
            corpusFolder = value();
        } else if (argument == "--half") {
            const std::string half = value();
            halves = half == "both" ? std::set<std::string>{"tuning", "test"} : std::set<std::string>{half};
        } else if (argument == "--config") {
            configFile = value();
        } else if (argument == "--features") {
            featuresFile = value();
        } else if (argument == "--silence") {
            silenceMs = std::stoi(value());
        } else if (argument == "--failsafe") {
            failsafeMs = std::stoi(value());
        } else if (argument == "--boost") {
            boost = true;
        } else if (argument == "--verbose") {
            verbose = true;
        } else if (argument == "--quick") {
            quick = true;
        } else {
            std::fprintf(stderr,
                         "usage: speech_bench [--half tuning|test|both] [--config FILE] [--corpus DIR] "
                         "[--silence MS] [--failsafe MS] [--boost] [--quick] [--features FILE] "
                         "[--verbose]\n");
            return 2;
        }
    }

    std::vector<std::string> robots = {"ROBOSAPIEN_V1", "ROBORAPTOR_V1"};
    if (quick) {
        robots.resize(1);
    }
    const int every = quick ? 2 : 1;
    std::map<std::string, TDynamicStringArray> phrases;
    TSpeechCorpus corpus(corpusFolder);
    std::vector<TSpeechCorpus::TVoice> voices;
    for (const std::string& half : halves) {
        const std::vector<TSpeechCorpus::TVoice> halfVoices = corpus.voices(half);
        voices.insert(voices.end(), halfVoices.begin(), halfVoices.end());
        for (const std::string& robot : robots) {
            phrases[robot] = TSpeechCorpus::robotPhrases(GetExePath() + "codes/", robot);
            corpus.addPhrases(robot, phrases[robot], halfVoices, every);
        }
        corpus.addOutOfList(half, halfVoices, 2, every);
        corpus.addNoise(half, every);
    }
    std::printf("Generating %zu utterances in %s ...\n", corpus.utterances().size(), corpusFolder.c_str());
    std::fflush(stdout);
    corpus.generate(QUILLON_SPEECH_GENERATOR);

    // Sessions: one for each voice, the noise clips shared out among the voices of their half.
    std::map<std::string, std::vector<const TSpeechCorpus::TUtterance*>> sessions;
    std::map<std::string, int> noiseTurn;
    for (const TSpeechCorpus::TUtterance& utterance : corpus.utterances()) {
        std::string key = utterance.half + " " + utterance.voice.label();
        if (utterance.kind == TKind::Noise) {
            const std::vector<TSpeechCorpus::TVoice> halfVoices = corpus.voices(utterance.half);
            key = utterance.half + " " +
                  halfVoices[static_cast<size_t>(noiseTurn[utterance.half]++) % halfVoices.size()].label();
        }
        sessions[key].push_back(&utterance);
    }

    const std::string sphinx = GetExePath() + "sphinx/";
    std::ofstream features;
    const std::string serverLog = featuresFile + ".server";
    if (!featuresFile.empty()) {
        features.open(featuresFile, std::ios::trunc);
        features << "half\tsynthesiser\tvoice\tkind\tsentence kind\trobot\texpected\tspoken\tanswer\tlatency "
                    "ms\tprocessing ms\tphrase\ttext\t"
                    "speech ms\tframes\tphones\tconfidence\tlanguage confidence\twords matched\twords extra\t"
                    "margin\tframes per phone\tlanguage words\thypothesis\treason\tvoiced\n";
        std::remove(serverLog.c_str());
    }

    // Tables by half: per voice, per synthesiser, and recorded speech against formant speech.
    std::map<std::string, std::map<std::string, TRow>> tables;
    std::map<std::string, TTally> noiseByHalf;
    std::map<std::string, std::vector<double>> latencies;
    std::map<std::string, double> audioSeconds;
    std::map<std::string, double> processingMs;
    std::map<std::string, double> cpuMs;
    double openMs = 0;
    double contextMs = 0;
    long rssBefore = residentKb("VmRSS:");
    long rssWithContext = 0;
    int noEnd = 0;
    for (const auto& [session, utterances] : sessions) {
        // Each session its own context files: every one starts as a new user's would, from the
        // configuration's normalisation; what it learnt is left in its folder.
        std::string folderName = session;
        for (char& c : folderName) {
            c = std::isalnum(static_cast<unsigned char>(c)) || c == '.' ? c : '_';
        }
        const std::string contextFolder = GetExePath() + "temp/speech-bench-sessions/" + folderName + "/";
        forceDirectories(contextFolder);
        std::remove((contextFolder + "phonalyx-ctx.cmn").c_str());
        const auto startup = Clock::now();
        auto link = std::make_unique<TSphinxLink>(sphinx, sphinx, configFile);
        openMs = std::max(openMs, ms(Clock::now() - startup));
        if (boost) {
            link->set_N(1, 1.0);
        }
        if (!featuresFile.empty()) {
            link->set_S(2, serverLog);
        }
        for (const std::string& robot : robots) {
            const auto started = Clock::now();
            link->setContext(contextFolder + "phonalyx-ctx", phrases[robot]);
            contextMs = std::max(contextMs, ms(Clock::now() - started));
            rssWithContext = std::max(rssWithContext, residentKb("VmRSS:"));
            for (const TSpeechCorpus::TUtterance* utterance : utterances) {
                const bool inList =
                    utterance->kind == TKind::MultiWord || utterance->kind == TKind::SingleWord;
                if (inList && utterance->name.rfind(robot, 0) != 0) {
                    continue;
                }
                const TOutcome outcome = recognise(*link, *utterance, silenceMs, failsafeMs);
                const std::string first = outcome.text.substr(0, outcome.text.find(' '));
                const bool right = !first.empty() && first == utterance->expected;
                const bool accepted = !first.empty();
                const std::string& half = utterance->half;
                if (utterance->kind == TKind::Noise) {
                    noiseByHalf[half].add(right, accepted);
                } else {
                    const TSpeechCorpus::TVoice& voice = utterance->voice;
                    for (const std::string& row :
                         {voice.label(), voice.synthesiser + " (all)",
                          std::string(voice.recorded() ? "recorded speech (all)" : "formant speech (all)")}) {
                        tables[half][row].kinds[utterance->kind].add(right, accepted);
                        if (utterance->kind == TKind::OutOfList) {
                            tables[half][row].sentenceKinds[utterance->sentenceKind].add(right, accepted);
                        }
                    }
                }
                audioSeconds[half] += outcome.audioSeconds;
                processingMs[half] += outcome.processingMs;
                cpuMs[half] += outcome.cpuMs;
                if (outcome.latencyMs >= 0) {
                    latencies[half].push_back(outcome.latencyMs);
                } else if (inList) {
                    ++noEnd;
                }
                if (verbose) {
                    std::printf("%-6s %-11s %-60s -> %-28s %s\n", half.c_str(),
                                TSpeechCorpus::kindName(utterance->kind), utterance->name.c_str(),
                                outcome.text.c_str(),
                                right || (!inList && !accepted) ? "" : (inList ? "MISS" : "FALSE ACCEPT"));
                }
                if (!featuresFile.empty()) {
                    // The server's line for this utterance, when it decoded any speech.
                    std::string serverLine;
                    std::string line;
                    std::ifstream in(serverLog);
                    while (std::getline(in, line)) {
                        serverLine = line;
                    }
                    in.close();
                    std::remove(serverLog.c_str());
                    features << half << '\t' << utterance->voice.synthesiser << '\t'
                             << utterance->voice.label() << '\t' << TSpeechCorpus::kindName(utterance->kind)
                             << '\t' << utterance->sentenceKind << '\t' << robot << '\t'
                             << utterance->expected << '\t' << utterance->spoken << '\t' << first << '\t'
                             << outcome.latencyMs << '\t' << outcome.processingMs << '\t'
                             << (serverLine.empty() ? std::string("\t\t\t\t\t\t\t\t\t\t\t\t\tno speech\t")
                                                    : serverLine)
                             << '\n';
                }
            }
        }
    }

    std::printf("\nSpeech server (%s), silence %d ms, failsafe %d ms%s\n", configFile.c_str(), silenceMs,
                failsafeMs, boost ? ", speed boost" : "");
    for (const std::string& half : {std::string("tuning"), std::string("test")}) {
        if (tables.count(half) == 0) {
            continue;
        }
        printTable(half, tables[half]);
        const TRow& all = tables[half]["recorded speech (all)"];
        const TRow& formant = tables[half]["formant speech (all)"];
        std::printf("  out-of-list accepted by kind:");
        for (const auto& [kind, t] : all.sentenceKinds) {
            const TTally& f =
                formant.sentenceKinds.count(kind) != 0 ? formant.sentenceKinds.at(kind) : TTally();
            std::printf("  %s %d/%d", kind.c_str(), t.count - t.rejected + f.count - f.rejected,
                        t.count + f.count);
        }
        const TTally& noise = noiseByHalf[half];
        std::printf("\n  noise clips accepted: %d of %d\n", noise.count - noise.rejected, noise.count);
        std::printf("  real-time factor %.4f (%.1f s of audio in %.1f s), CPU time of all threads %.4f\n",
                    processingMs[half] / 1000.0 / audioSeconds[half], audioSeconds[half],
                    processingMs[half] / 1000.0, cpuMs[half] / 1000.0 / audioSeconds[half]);
        report("  end of speech -> result", latencies[half]);
    }
    if (tables.count("test") != 0) {
        TRow& recorded = tables["test"]["recorded speech (all)"];
        int acceptedSentences = 0;
        int sentences = 0;
        for (const char* row : {"recorded speech (all)", "formant speech (all)"}) {
            const TTally& t = tables["test"][row].kinds[TKind::OutOfList];
            acceptedSentences += t.count - t.rejected;
            sentences += t.count;
        }
        std::vector<double> sorted = latencies["test"];
        std::sort(sorted.begin(), sorted.end());
        const double median = sorted.empty() ? 0 : sorted[sorted.size() / 2];
        const TTally& multi = recorded.kinds[TKind::MultiWord];
        const TTally& single = recorded.kinds[TKind::SingleWord];
        const TTally& noise = noiseByHalf["test"];
        // Judged on the wall clock, as a user waits for it: on a machine busy with other work it counts
        // that work too, so the figure is only meant on an otherwise idle machine.
        const double rtf = processingMs["test"] / 1000.0 / audioSeconds["test"];
        const auto verdict = [](bool met) {
            return met ? "met" : "MISSED";
        };
        std::printf("\nGoals on the test half:\n");
        std::printf("  multi-word phrases right, recorded speech   %5.1f %%  >= 95 %%   %s\n",
                    percent(multi.correct, multi.count), verdict(percent(multi.correct, multi.count) >= 95));
        std::printf("  single-word phrases right, recorded speech  %5.1f %%  >= 90 %%   %s\n",
                    percent(single.correct, single.count),
                    verdict(percent(single.correct, single.count) >= 90));
        std::printf("  out-of-list sentences accepted, all voices  %5.1f %%  <= 5 %%    %s\n",
                    percent(acceptedSentences, sentences),
                    verdict(percent(acceptedSentences, sentences) <= 5));
        std::printf("  noise clips accepted                        %5d     0        %s\n",
                    noise.count - noise.rejected, verdict(noise.count == noise.rejected));
        std::printf("  end of speech -> result, median           %7.0f ms <= %d ms  %s\n", median,
                    silenceMs + 100, verdict(median <= silenceMs + 100));
        std::printf("  real-time factor (wall clock, idle machine) %5.3f   <= 0.1     %s\n", rtf,
                    verdict(rtf <= 0.1));
    }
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
