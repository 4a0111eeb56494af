/*
 * Helpers for the benches: one converts a steady-clock duration to fractional milliseconds, and
 * the other prints one aligned summary line of samples, sorting its own by-value copy.
 */
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace quillon::bench {

inline double ms(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// One line: count, median, 99th percentile and maximum of the samples (milliseconds).
inline void report(const char* what, std::vector<double> samples) {
    if (samples.empty()) {
        std::printf("%-44s no samples\n", what);
        return;
    }
    std::sort(samples.begin(), samples.end());
    // The median is the upper middle element for even sizes, and p99 is index n*99/100 clamped to
    // the last element; with 200 samples that is index 198, and with 50 samples it is the maximum.
    std::printf("%-44s n=%-5zu median %8.3f ms   p99 %8.3f ms   max %8.3f ms\n", what, samples.size(),
                samples[samples.size() / 2], samples[std::min(samples.size() - 1, samples.size() * 99 / 100)],
                samples.back());
}

} // namespace quillon::bench
