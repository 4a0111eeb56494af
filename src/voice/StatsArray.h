#pragma once

#include <vector>

namespace quillon {

// The last N values added (N at least 2), oldest first, and their mean.
class TStatsArray {
public:
    explicit TStatsArray(int numberOfValuesToStore);

    void addValue(double value);
    // 0 while nothing is stored.
    double average() const;
    int count() const { return count_; }

private:
    std::vector<double> values_;
    int count_ = 0;
};

} // namespace quillon
