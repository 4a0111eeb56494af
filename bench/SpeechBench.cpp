// Measures the speech server on generated speech, through the program's own binding, on the corpus of
// tools/speech/corpus: its tuning half (where the settings were chosen) and its test half (voices,
// sentences and room conditions the tuning never saw), for one accuracy level or all three:
//  1. accuracy on two robots' phrase lists, multi-word and single-word phrases apart, by condition (clean,
//     and each room: reverberation, noise, voices and music underneath, pitch, microphone, pace, level)
//     and, for clean speech, by synthesiser and voice;
//  2. false accepts: out-of-list sentences (everyday speech, near misses, single words), near misses made
//     from the phrases (a word changed, the phrase inside a sentence) and noise clips that came back as
//     a phrase;
//  3. real-time factor, and the time from the end of speech to the result with audio arriving in the
//     recorder's buffers of an eighth of a second (1000 samples at 8000 per second);
//  4. engine start-up time and memory.
// Each voice in each condition is one listening session: a fresh engine hears that voice's phrases and
// sentences there, and a share of the noise clips, as one user's session in one room would, so the
// engine's normalisation follows the speaker and the room. The rooms are rendered for the voices built
// from recorded speech; espeak-ng's formant voices are heard clean only.
// Usage: speech_bench [--half tuning|test|both] [--config FILE | --levels] [--corpus DIR] [--silence MS]
//                     [--failsafe MS] [--boost] [--quick] [--recorded] [--conditions A,B]
//                     [--features FILE] [--verbose]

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
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unistd.h>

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
    int rejected = 0;
    void add(bool right, bool accepted) {
        ++count;
        correct += right ? 1 : 0;
        rejected += accepted ? 0 : 1;
    }
    int accepted() const { return count - rejected; }
    TTally& operator+=(const TTally& other) {
        count += other.count;
        correct += other.correct;
        rejected += other.rejected;
        return *this;
    }
};

double percent(int part, int whole) {
    return whole == 0 ? 0.0 : 100.0 * part / whole;
}

bool isNearMiss(const std::string& sentenceKind) {
    return sentenceKind == "changed word" || sentenceKind == "in a sentence";
}

// Tallies of one row of a table: phrases by kind, out-of-list sentences, near misses, and both by kind.
struct TRow {
    TTally multiWord;
    TTally singleWord;
    TTally outOfList;
    TTally nearMisses;
    std::map<std::string, TTally> sentenceKinds;
    void add(const TSpeechCorpus::TUtterance& utterance, bool right, bool accepted) {
        if (utterance.kind == TKind::MultiWord) {
            multiWord.add(right, accepted);
        } else if (utterance.kind == TKind::SingleWord) {
            singleWord.add(right, accepted);
        } else if (utterance.kind == TKind::OutOfList) {
            (isNearMiss(utterance.sentenceKind) ? nearMisses : outOfList).add(right, accepted);
            sentenceKinds[utterance.sentenceKind].add(right, accepted);
        }
    }
    TTally phrases() const {
        TTally all = multiWord;
        return all += singleWord;
    }
};

std::string cell(const TTally& t, bool accepted) {
    if (t.count == 0) {
        return "      -        ";
    }
    char text[32];
    const int part = accepted ? t.accepted() : t.correct;
    std::snprintf(text, sizeof text, "%5.1f %% %3d/%-4d", percent(part, t.count), part, t.count);
    return text;
}

void printTable(const std::string& title, const std::vector<std::pair<std::string, TRow>>& rows) {
    std::printf("\n%-34s multi-word        single-word       out-of-list accepted  near misses accepted\n",
                title.c_str());
    for (const auto& [label, row] : rows) {
        std::printf("  %-32s %s   %s   %s   %s\n", label.c_str(), cell(row.multiWord, false).c_str(),
                    cell(row.singleWord, false).c_str(), cell(row.outOfList, true).c_str(),
                    cell(row.nearMisses, true).c_str());
    }
}

// What one half came to under one configuration.
struct THalfFigures {
    // Clean speech by voice, by synthesiser, and recorded against formant speech.
    std::map<std::string, TRow> byVoice;
    // Recorded voices by condition ("clean" first), then all rooms together.
    std::map<std::string, TRow> byCondition;
    TRow rooms;
    TRow all;
    TTally noise;
    std::vector<double> latencies;
    double audioSeconds = 0;
    double processingMs = 0;
    double cpuMs = 0;
    int noEnd = 0;
};

struct TRun {
    std::map<std::string, THalfFigures> halves;
    double openMs = 0;
    double contextMs = 0;
    long rssWithContext = 0;
};

struct TOptions {
    std::set<std::string> halves = {"tuning", "test"};
    int silenceMs = 300;
    int failsafeMs = 600;
    bool boost = false;
    bool verbose = false;
    std::string featuresFile;
};

using TSessions = std::map<std::string, std::vector<const TSpeechCorpus::TUtterance*>>;

TRun measure(const std::string& configFile, const TSessions& sessions,
             const std::map<std::string, TDynamicStringArray>& phrases, const TOptions& options) {
    TRun run;
    const std::string sphinx = GetExePath() + "sphinx/";
    std::ofstream features;
    const std::string serverLog = options.featuresFile + ".server";
    if (!options.featuresFile.empty()) {
        features.open(options.featuresFile, std::ios::trunc);
        features << "half\tsynthesiser\tvoice\tcondition\tkind\tsentence kind\trobot\texpected\tspoken\t"
                    "answer\tlatency ms\tprocessing ms\tphrase\ttext\t"
                    "speech ms\tframes\tphones\tconfidence\tlanguage confidence\twords matched\twords extra\t"
                    "margin\tframes per phone\tlanguage words\thypothesis\treason\tvoiced\tbackground\tword "
                    "frames per phone\n";
        std::remove(serverLog.c_str());
    }
    const long rssBefore = residentKb("VmRSS:");
    // The run's own folder: benches of two levels side by side must not share a session's learnt
    // normalisation or context files.
    const std::string runFolder = GetExePath() + "temp/speech-bench-sessions/" + extractFileName(configFile) +
                                  "-" + std::to_string(::getpid()) + "/";
    for (const auto& [session, utterances] : sessions) {
        // Each session its own context files: every one starts as a new user's would, from the
        // configuration's normalisation.
        std::string folderName = session;
        for (char& c : folderName) {
            c = std::isalnum(static_cast<unsigned char>(c)) || c == '.' ? c : '_';
        }
        const std::string contextFolder = runFolder + folderName + "/";
        forceDirectories(contextFolder);
        const auto startup = Clock::now();
        auto link = std::make_unique<TSphinxLink>(sphinx, sphinx, configFile);
        run.openMs = std::max(run.openMs, ms(Clock::now() - startup));
        if (options.boost) {
            link->set_N(1, 1.0);
        }
        if (!options.featuresFile.empty()) {
            link->set_S(2, serverLog);
        }
        for (const auto& [robot, robotPhrases] : phrases) {
            const auto started = Clock::now();
            link->setContext(contextFolder + "phonalyx-ctx", robotPhrases);
            run.contextMs = std::max(run.contextMs, ms(Clock::now() - started));
            run.rssWithContext = std::max(run.rssWithContext, residentKb("VmRSS:") - rssBefore);
            for (const TSpeechCorpus::TUtterance* utterance : utterances) {
                if (!utterance->robot.empty() && utterance->robot != robot) {
                    continue;
                }
                const bool inList =
                    utterance->kind == TKind::MultiWord || utterance->kind == TKind::SingleWord;
                const TOutcome outcome = recognise(*link, *utterance, options.silenceMs, options.failsafeMs);
                const std::string first = outcome.text.substr(0, outcome.text.find(' '));
                const bool right = !first.empty() && first == utterance->expected;
                const bool accepted = !first.empty();
                THalfFigures& figures = run.halves[utterance->half];
                if (utterance->kind == TKind::Noise) {
                    figures.noise.add(right, accepted);
                } else {
                    const TSpeechCorpus::TVoice& voice = utterance->voice;
                    if (utterance->condition.empty()) {
                        for (const std::string& row :
                             {voice.label(), voice.synthesiser + " (all)",
                              std::string(voice.recorded() ? "recorded speech (all)"
                                                           : "formant speech (all)")}) {
                            figures.byVoice[row].add(*utterance, right, accepted);
                        }
                    }
                    if (voice.recorded()) {
                        figures.byCondition[utterance->condition.empty() ? "clean" : utterance->condition]
                            .add(*utterance, right, accepted);
                        if (!utterance->condition.empty()) {
                            figures.rooms.add(*utterance, right, accepted);
                        }
                    }
                    figures.all.add(*utterance, right, accepted);
                }
                figures.audioSeconds += outcome.audioSeconds;
                figures.processingMs += outcome.processingMs;
                figures.cpuMs += outcome.cpuMs;
                if (outcome.latencyMs >= 0) {
                    figures.latencies.push_back(outcome.latencyMs);
                } else if (inList) {
                    ++figures.noEnd;
                }
                if (options.verbose) {
                    std::printf("%-6s %-11s %-70s -> %-28s %s\n", utterance->half.c_str(),
                                TSpeechCorpus::kindName(utterance->kind), utterance->name.c_str(),
                                outcome.text.c_str(),
                                right || (!inList && !accepted) ? "" : (inList ? "MISS" : "FALSE ACCEPT"));
                }
                if (!options.featuresFile.empty()) {
                    // The server's line for this utterance, when it decoded any speech.
                    std::string serverLine;
                    std::string line;
                    std::ifstream in(serverLog);
                    while (std::getline(in, line)) {
                        serverLine = line;
                    }
                    in.close();
                    std::remove(serverLog.c_str());
                    features << utterance->half << '\t' << utterance->voice.synthesiser << '\t'
                             << utterance->voice.label() << '\t' << utterance->condition << '\t'
                             << TSpeechCorpus::kindName(utterance->kind) << '\t' << utterance->sentenceKind
                             << '\t' << robot << '\t' << utterance->expected << '\t' << utterance->spoken
                             << '\t' << first << '\t' << outcome.latencyMs << '\t' << outcome.processingMs
                             << '\t'
                             << (serverLine.empty() ? std::string("\t\t\t\t\t\t\t\t\t\t\t\t\tno speech\t")
                                                    : serverLine)
                             << '\n';
                }
            }
        }
    }
    std::error_code ignored;
    std::filesystem::remove_all(runFolder, ignored);
    return run;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

void printRun(const std::string& configFile, const TRun& run, const TOptions& options) {
    std::printf("\n=== Speech server (%s), silence %d ms, failsafe %d ms%s\n", configFile.c_str(),
                options.silenceMs, options.failsafeMs, options.boost ? ", speed boost" : "");
    for (const std::string& half : {std::string("tuning"), std::string("test")}) {
        const auto found = run.halves.find(half);
        if (found == run.halves.end()) {
            continue;
        }
        const THalfFigures& figures = found->second;
        std::vector<std::pair<std::string, TRow>> byVoice(figures.byVoice.begin(), figures.byVoice.end());
        printTable(half + " half, clean speech by voice", byVoice);
        std::vector<std::pair<std::string, TRow>> byCondition;
        if (figures.byCondition.count("clean") != 0) {
            byCondition.emplace_back("clean", figures.byCondition.at("clean"));
        }
        for (const auto& [condition, row] : figures.byCondition) {
            if (condition != "clean") {
                byCondition.emplace_back(condition, row);
            }
        }
        byCondition.emplace_back("all room conditions", figures.rooms);
        byCondition.emplace_back("everything, all voices", figures.all);
        printTable(half + " half by condition (recorded voices)", byCondition);
        std::printf("  false accepts by kind:");
        for (const auto& [kind, t] : figures.all.sentenceKinds) {
            std::printf("  %s %d/%d", kind.c_str(), t.accepted(), t.count);
        }
        std::printf("\n  noise clips accepted: %d of %d\n", figures.noise.accepted(), figures.noise.count);
        std::printf("  real-time factor %.4f (%.1f s of audio in %.1f s), CPU time of all threads %.4f\n",
                    figures.processingMs / 1000.0 / figures.audioSeconds, figures.audioSeconds,
                    figures.processingMs / 1000.0, figures.cpuMs / 1000.0 / figures.audioSeconds);
        report("  end of speech -> result", figures.latencies);
        if (figures.noEnd > 0) {
            std::printf("  in-list utterances without a detected end: %d\n", figures.noEnd);
        }
    }
    const auto test = run.halves.find("test");
    if (test != run.halves.end()) {
        const THalfFigures& figures = test->second;
        const TRow& clean =
            figures.byCondition.count("clean") != 0 ? figures.byCondition.at("clean") : TRow();
        double worst = 100;
        std::string worstCondition;
        for (const auto& [condition, row] : figures.byCondition) {
            const TTally phrases = row.phrases();
            if (condition != "clean" && phrases.count > 0 &&
                percent(phrases.correct, phrases.count) < worst) {
                worst = percent(phrases.correct, phrases.count);
                worstCondition = condition;
            }
        }
        const TTally& outOfList = figures.all.outOfList;
        const TTally& nearMisses = figures.all.nearMisses;
        // Judged on the wall clock, as a user waits for it: on a machine busy with other work it counts
        // that work too, so the figure is only meant on an otherwise idle machine.
        const double rtf = figures.processingMs / 1000.0 / figures.audioSeconds;
        const auto line = [](const char* what, double value, const char* unit, const char* goal, bool met) {
            std::printf("  %-48s %7.1f %-3s %-9s %s\n", what, value, unit, goal, met ? "met" : "MISSED");
        };
        const auto right = [](const TTally& t) {
            return percent(t.correct, t.count);
        };
        std::printf("\nGoals on the test half:\n");
        line("multi-word phrases right, all room conditions", right(figures.rooms.multiWord), "%", ">= 92 %",
             right(figures.rooms.multiWord) >= 92);
        line("single-word phrases right, all room conditions", right(figures.rooms.singleWord), "%",
             ">= 85 %", right(figures.rooms.singleWord) >= 85);
        line(("phrases right, worst condition (" + worstCondition + ")").c_str(), worst, "%", ">= 75 %",
             worst >= 75);
        line("out-of-list sentences accepted, all voices", percent(outOfList.accepted(), outOfList.count),
             "%", "<= 5 %", percent(outOfList.accepted(), outOfList.count) <= 5);
        line("near misses accepted", percent(nearMisses.accepted(), nearMisses.count), "%", "<= 10 %",
             percent(nearMisses.accepted(), nearMisses.count) <= 10);
        line("noise clips accepted", figures.noise.accepted(), "", "0", figures.noise.accepted() == 0);
        line("clean multi-word phrases right (recorded)", right(clean.multiWord), "%", ">= 98 %",
             right(clean.multiWord) >= 98);
        line("clean single-word phrases right (recorded)", right(clean.singleWord), "%", ">= 93 %",
             right(clean.singleWord) >= 93);
        line("clean out-of-list sentences accepted",
             percent(clean.outOfList.accepted(), clean.outOfList.count), "%", "<= 4 %",
             percent(clean.outOfList.accepted(), clean.outOfList.count) <= 4);
        line("end of speech -> result, median", median(figures.latencies), "ms", "", true);
        std::printf("  %-48s %7.3f     %-9s %s\n", "real-time factor (wall clock, idle machine)", rtf,
                    "<= 0.1", rtf <= 0.1 ? "met" : "MISSED");
    }
    std::printf("engine start-up %.0f ms (library, engine, phonetic definitions), context %.0f ms\n",
                run.openMs, run.contextMs);
    std::printf("memory: %.1f MB resident for the engine with a context (process peak %.1f MB)\n",
                static_cast<double>(run.rssWithContext) / 1024.0,
                static_cast<double>(residentKb("VmHWM:")) / 1024.0);
}

} // namespace

int main(int argc, char** argv) {
    std::string corpusFolder = GetExePath() + "temp/speech-bench/";
    std::vector<std::string> configFiles = {"config-sphinx.txt"};
    TOptions options;
    // One robot, every other phrase and sentence: quick comparisons of settings.
    bool quick = false;
    // Only the voices built from recorded speech, which the rooms are rendered for.
    bool recordedOnly = false;
    // Only utterances in these conditions ("clean" for clean speech, "noise" for the noise clips).
    std::set<std::string> onlyConditions;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        const auto value = [&] {
            return i + 1 < argc ? std::string(argv[++i]) : std::string();
        };
        if (argument == "--corpus") {
            corpusFolder = value();
        } else if (argument == "--half") {
            const std::string half = value();
            options.halves =
                half == "both" ? std::set<std::string>{"tuning", "test"} : std::set<std::string>{half};
        } else if (argument == "--config") {
            configFiles = {value()};
        } else if (argument == "--levels") {
            configFiles = {"config-sphinx-acc-high.txt", "config-sphinx-acc-med.txt",
                           "config-sphinx-acc-low.txt"};
        } else if (argument == "--features") {
            options.featuresFile = value();
        } else if (argument == "--silence") {
            options.silenceMs = std::stoi(value());
        } else if (argument == "--failsafe") {
            options.failsafeMs = std::stoi(value());
        } else if (argument == "--boost") {
            options.boost = true;
        } else if (argument == "--verbose") {
            options.verbose = true;
        } else if (argument == "--quick") {
            quick = true;
        } else if (argument == "--recorded") {
            recordedOnly = true;
        } else if (argument == "--conditions") {
            for (const std::string& condition : Split(value(), ',', true)) {
                onlyConditions.insert(condition);
            }
        } else {
            std::fprintf(
                stderr,
                "usage: speech_bench [--half tuning|test|both] [--config FILE | --levels] [--corpus DIR] "
                "[--silence MS] [--failsafe MS] [--boost] [--quick] [--recorded] [--conditions A,B] "
                "[--features FILE] "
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
    for (const std::string& half : options.halves) {
        std::vector<TSpeechCorpus::TVoice> recorded;
        for (const TSpeechCorpus::TVoice& voice : corpus.voices(half)) {
            if (voice.recorded()) {
                recorded.push_back(voice);
            }
        }
        const std::vector<TSpeechCorpus::TVoice> halfVoices = recordedOnly ? recorded : corpus.voices(half);
        const std::vector<TSpeechCorpus::TCondition> rooms = corpus.conditions(half);
        for (const std::string& robot : robots) {
            phrases[robot] = TSpeechCorpus::robotPhrases(GetExePath() + "codes/", robot);
            corpus.addPhrases(robot, phrases[robot], halfVoices, every);
            corpus.addPhrases(robot, phrases[robot], recorded, every, rooms);
            corpus.addNearMisses(robot, phrases[robot], half, recorded, rooms, every);
        }
        corpus.addOutOfList(half, halfVoices, 2, every);
        corpus.addOutOfList(half, recorded, 1, every, rooms);
        corpus.addNoise(half, every);
    }
    std::printf("Generating %zu utterances in %s ...\n", corpus.utterances().size(), corpusFolder.c_str());
    std::fflush(stdout);
    corpus.generate(QUILLON_SPEECH_GENERATOR);

    // Sessions: one for each voice in each condition, the noise clips shared out among the voices of
    // their half.
    TSessions sessions;
    std::map<std::string, int> noiseTurn;
    std::map<std::string, std::vector<TSpeechCorpus::TVoice>> voicesOfHalf;
    for (const std::string& half : options.halves) {
        voicesOfHalf[half] = corpus.voices(half);
    }
    for (const TSpeechCorpus::TUtterance& utterance : corpus.utterances()) {
        const std::string condition = utterance.kind == TKind::Noise ? "noise"
                                      : utterance.condition.empty()  ? "clean"
                                                                     : utterance.condition;
        if (!onlyConditions.empty() && onlyConditions.count(condition) == 0) {
            continue;
        }
        std::string key = utterance.half + " " + utterance.voice.label() + " " + utterance.condition;
        if (utterance.kind == TKind::Noise) {
            const std::vector<TSpeechCorpus::TVoice>& halfVoices = voicesOfHalf[utterance.half];
            key = utterance.half + " " +
                  halfVoices[static_cast<size_t>(noiseTurn[utterance.half]++) % halfVoices.size()].label() +
                  " ";
        }
        sessions[key].push_back(&utterance);
    }
    for (const std::string& configFile : configFiles) {
        printRun(configFile, measure(configFile, sessions, phrases, options), options);
        std::fflush(stdout);
    }
    return 0;
}
