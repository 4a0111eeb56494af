#pragma once

#include <vector>

namespace quillon {

using TDynamicDoubleArray = std::vector<double>;

double myMean(const TDynamicDoubleArray& a);
// Population standard deviation around mean; a mean of exactly 0 is replaced by the array's mean.
double myStdDev(const TDynamicDoubleArray& a, double mean);
// One-pass running mean over window values; the first window outputs repeat the first full mean.
TDynamicDoubleArray movingAverage(const TDynamicDoubleArray& a, int window);
double sigmoid(double x);

} // namespace quillon
