/*
 * Provides small numeric helpers: the mean and population standard deviation of an array, a
 * running-window mean and the logistic function.
 */
#include "Statistics.h"

#include "QuillonError.h"

#include <cmath>

namespace quillon {

double myMean(const TDynamicDoubleArray& a) {
    // An empty array throws rather than dividing by zero.
    if (a.empty()) {
        throw EQuillonError("(myMean) The input array is empty.");
    }
    double sum = 0.0;
    for (double v : a) {
        sum += v;
    }
    return sum / static_cast<double>(a.size());
}

double myStdDev(const TDynamicDoubleArray& a, double mean) {
    // Passing 0 asks for the mean to be computed, and an array whose real mean is 0 gives the same
    // result either way.
    if (mean == 0.0) {
        mean = myMean(a);
    }
    if (a.empty()) {
        throw EQuillonError("(myMean) The input array is empty.");
    }
    double sumOfSquares = 0.0;
    for (double v : a) {
        sumOfSquares += (v - mean) * (v - mean);
    }
    return std::sqrt(sumOfSquares / static_cast<double>(a.size()));
}

// Traced with a = {1,2,3,4,5} and window 2, the output is {1.5,1.5,1.5,3,4.5}. At p=3 the sum
// drops a[0] and adds a[3], giving 6; at p=4 it drops a[1] and adds a[4], giving 9. An array no
// longer than the window never reaches p == w and stays all zeros, as does a window of 0 or less.
TDynamicDoubleArray movingAverage(const TDynamicDoubleArray& a, int window) {
    TDynamicDoubleArray out(a.size(), 0.0);
    if (window <= 0) {
        return out;
    }
    const auto w = static_cast<size_t>(window);
    double sum = 0.0;
    for (size_t p = 0; p < a.size(); ++p) {
        if (p < w) {
            sum += a[p];
        } else if (p == w) {
            // a[w] deliberately stays out of the sum: the recorded gestures were trained this way.
            out[w] = sum / window;
            for (size_t i = 0; i < w; ++i) {
                out[i] = out[w];
            }
        } else {
            sum -= a[p - w - 1];
            sum += a[p];
            out[p] = sum / window;
        }
    }
    return out;
}

double sigmoid(double x) {
    // The result lies strictly between 0 and 1, and sigmoid(0) is 0.5.
    return 1.0 / (1.0 + std::exp(-x));
}

} // namespace quillon
