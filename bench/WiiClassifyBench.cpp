// Gesture classification against 50, 200 and 1000 stored patterns: the network as the program holds
// it (each pattern once, in one block) against a straightforward one that keeps the loaded patterns
// and a copy of each in the network, one allocation per pattern, dividing by the sigmas.
// Usage: wii_classify_bench [classifications per size]   (default 200)

#include "LatencyReport.h"
#include "PNNSepVar_Classify.h"
#include "WiiClassify.h"

#include <malloc.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace quillon;
using namespace quillon::bench;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kInputs = 6000;
constexpr int kClasses = 7;
constexpr double kSigma = 3.0;

// Sums glibc's bytes in use from ordinary heap chunks (uordblks) and from separately mapped large
// blocks (hblkhd), so big pattern vectors count whichever way they were allocated.
size_t heapInUse() {
    const struct mallinfo2 info = ::mallinfo2();
    return info.uordblks + info.hblkhd;
}

// Feature vectors look like the real ones: logistic outputs, mostly near 0.5.
std::vector<double> featureVector(std::mt19937_64& random) {
    // Cubing a standard normal sample before the logistic keeps most values near 0.5 while the
    // tails reach the ends: x = 0.5 gives 1/(1+e^-0.125) ≈ 0.53, and x = 2 gives 1/(1+e^-8) ≈
    // 0.9997.
    std::normal_distribution<double> spread(0.0, 1.0);
    std::vector<double> values(kInputs);
    for (double& value : values) {
        const double x = spread(random);
        value = 1.0 / (1.0 + std::exp(-x * x * x));
    }
    return values;
}

// The straightforward network: the file's patterns kept as loaded, the network's own copy of each
// case, one exponential and N divisions per pattern.
class TwoCopyNetwork {
public:
    // The constructor copies `loaded` into loaded_ and then copies each pattern's inputs again
    // into stored_, so every pattern is held twice. Pattern i gets class i % kClasses, the same
    // class main passes to learn(). For 50 patterns this gives class 0 eight patterns and classes
    // 1 to 6 seven each.
    explicit TwoCopyNetwork(const TDynamicWiiNeuralNetPatternsArray& loaded)
        : loaded_(loaded), sigmas_(kInputs, kSigma), outputs_(kClasses), counts_(kClasses) {
        for (size_t i = 0; i < loaded_.size(); ++i) {
            stored_.push_back({loaded_[i].inputs, {static_cast<double>(i % kClasses)}});
            ++counts_[i % kClasses];
        }
    }

    int classify(const TNetDataVector& data) {
        std::fill(outputs_.begin(), outputs_.end(), 0.0);
        for (const TNetDataVector& pattern : stored_) {
            double distance = 0.0;
            for (int k = 0; k < kInputs; ++k) {
                const double d = (data.inputs[k] - pattern.inputs[k]) / sigmas_[k];
                distance += d * d;
            }
            // The class index is stored as a double, and adding 0.1 before truncation lands on the
            // right integer. The 1e-40 floor keeps each pattern's term positive even when
            // exp(-distance) underflows to zero.
            outputs_[static_cast<size_t>(pattern.outputs[0] + 0.1)] += std::max(std::exp(-distance), 1e-40);
        }
        double total = 0.0;
        for (int c = 0; c < kClasses; ++c) {
            // Each class sum becomes the average over that class's patterns. A class with no
            // patterns keeps its raw sum, which is zero.
            outputs_[c] = counts_[c] > 0 ? outputs_[c] / counts_[c] : outputs_[c];
            total += outputs_[c];
        }
        // Since best starts at -1 and normalised outputs are never negative, class 0 always sets a
        // winner. The strict > then hands ties to the lowest class index.
        int winner = -1;
        double best = -1.0;
        for (int c = 0; c < kClasses; ++c) {
            // Dividing by the same positive total does not change which class is largest, so
            // normalising leaves the winner as it was.
            outputs_[c] /= std::max(total, 1e-40);
            if (outputs_[c] > best) {
                best = outputs_[c];
                winner = c;
            }
        }
        return winner;
    }

private:
    TDynamicWiiNeuralNetPatternsArray loaded_;
    std::vector<TNetDataVector> stored_;
    std::vector<double> sigmas_;
    std::vector<double> outputs_;
    std::vector<int> counts_;
};

template <typename Classify>
std::vector<double> timeClassifications(int rounds, const std::vector<std::vector<double>>& cases,
                                        Classify classify) {
    std::vector<double> times;
    // Writing each result into a volatile variable keeps every classify call in the timed loop.
    volatile int sink = 0;
    for (int i = 0; i < rounds; ++i) {
        // Rounds cycle through the cases: 200 rounds over 16 cases run the first 8 cases 13 times
        // and the rest 12 times.
        const TNetDataVector data{cases[static_cast<size_t>(i) % cases.size()], {-1.0}};
        const auto start = Clock::now();
        sink = sink + classify(data);
        times.push_back(ms(Clock::now() - start));
    }
    return times;
}

// For an even count this takes the upper of the two middle values, for example index 100 of 200.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 200;
    // A fixed seed gives every run the same query cases and the same stored patterns.
    std::mt19937_64 random(7);
    std::vector<std::vector<double>> cases;
    for (int i = 0; i < 16; ++i) {
        cases.push_back(featureVector(random));
    }
    std::printf("%d inputs, %d classes, sigma %.1f, %d classifications per size\n\n", kInputs, kClasses,
                kSigma, rounds);
    // Each size draws fresh patterns from the same generator stream, following on after the 16
    // query cases.
    for (const int count : {50, 200, 1000}) {
        TDynamicWiiNeuralNetPatternsArray loaded;
        for (int i = 0; i < count; ++i) {
            loaded.push_back({featureVector(random), "gesture-" + std::to_string(i % kClasses)});
        }

        // What the program keeps: the network alone, the loaded patterns let go.
        const size_t before = heapInUse();
        // `loaded` was allocated before `before` was taken, so the measured growth covers only the
        // network and its learned patterns.
        auto network = std::make_unique<TPNNSepVar_Classify>(kInputs, kClasses);
        network->setAllSigmaValues(kSigma);
        network->reservePatterns(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) {
            network->learn(loaded[static_cast<size_t>(i)].inputs, i % kClasses);
        }
        // The result is bytes per pattern: the heap growth divided by the pattern count.
        const double ourBytes = static_cast<double>(heapInUse() - before) / count;
        const std::vector<double> ours = timeClassifications(
            rounds, cases, [&](const TNetDataVector& data) { return network->classify(data); });

        // The baseline is measured from its own starting point. Its growth includes both the
        // loaded_ copy and stored_, while the first network stays allocated.
        const size_t beforeTwoCopies = heapInUse();
        auto twoCopies = std::make_unique<TwoCopyNetwork>(loaded);
        const double twoCopyBytes = static_cast<double>(heapInUse() - beforeTwoCopies) / count;
        const std::vector<double> theirs = timeClassifications(
            rounds, cases, [&](const TNetDataVector& data) { return twoCopies->classify(data); });

        // Both must agree on every case, or the comparison means nothing.
        for (const auto& values : cases) {
            const TNetDataVector data{values, {-1.0}};
            // Both networks classify the same 16 cases used for timing. Any disagreement ends the
            // run with exit code 1 before anything is reported for that size.
            if (network->classify(data) != twoCopies->classify(data)) {
                std::printf("the two networks disagree at %d patterns\n", count);
                return 1;
            }
        }
        // The speed factor is the ratio of the medians: 10 ms against 2 ms prints 5.0x.
        std::printf("%4d patterns: one block %8.3f ms (%7.0f bytes/pattern)   two copies %8.3f ms (%7.0f "
                    "bytes/pattern)   %.1fx faster\n",
                    count, median(ours), ourBytes, median(theirs), twoCopyBytes,
                    median(theirs) / median(ours));
        report(("  one block, " + std::to_string(count) + " patterns").c_str(), ours);
        report(("  two copies, " + std::to_string(count) + " patterns").c_str(), theirs);
    }
    return 0;
}
