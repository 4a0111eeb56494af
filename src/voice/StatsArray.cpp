/*
 * Keeps a fixed-size window of the most recent values, oldest first, and averages only the slots
 * filled so far.
 */
#include "StatsArray.h"

#include "QuillonError.h"

#include <algorithm>

namespace quillon {

TStatsArray::TStatsArray(int numberOfValuesToStore) {
    if (numberOfValuesToStore < 2) {
        throw EQuillonError(
            "(TStatsArray.Create) The \"number of values to store\" parameter must be at least 2.");
    }
    values_.assign(static_cast<size_t>(numberOfValuesToStore), 0.0);
}

// Fills slots in order until all are full. After that, each value drops the oldest by rotating
// left: with size 3, adding 4 to {1,2,3} gives {2,3,4}.
void TStatsArray::addValue(double value) {
    if (count_ < static_cast<int>(values_.size())) {
        values_[static_cast<size_t>(count_++)] = value;
        return;
    }
    std::rotate(values_.begin(), values_.begin() + 1, values_.end());
    values_.back() = value;
}

double TStatsArray::average() const {
    if (count_ == 0) {
        return 0;
    }
    double sum = 0;
    for (int i = 0; i < count_; ++i) {
        sum += values_[static_cast<size_t>(i)];
    }
    return sum / count_;
}

} // namespace quillon
