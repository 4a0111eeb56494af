/*
 * Checks the numeric helpers: mean and standard deviation with their errors on empty input,
 * sigmoid, a moving average, and conversion between TDateTime day counts and milliseconds.
 */
#include "QuillonError.h"
#include "Statistics.h"
#include "TimeHelpers.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace quillon;

TEST(StatisticsTest, MeanAndStandardDeviation) {
    EXPECT_DOUBLE_EQ(myMean({1, 2, 3, 4}), 2.5);
    // A mean of 0 makes myStdDev work the mean out itself. {2,4} has mean 3 and deviations of ±1,
    // giving 1.
    EXPECT_DOUBLE_EQ(myStdDev({2, 4}, 0), 1.0);
    // A given mean is used as it is.
    EXPECT_DOUBLE_EQ(myStdDev({2, 4}, 2), std::sqrt(2.0));
    try {
        myMean({});
        ADD_FAILURE();
    } catch (const EQuillonError& e) {
        EXPECT_STREQ(e.what(), "(myMean) The input array is empty.");
    }
    EXPECT_THROW(myStdDev({}, 0), EQuillonError);
    EXPECT_DOUBLE_EQ(sigmoid(0), 0.5);
}

TEST(StatisticsTest, MovingAverageKeepsItsOnePassQuirk) {
    // The expected arrays pin the current output, including zeros for a two-element input at
    // window 2.
    EXPECT_EQ(movingAverage({1, 2, 3, 4, 5, 6}, 2), (TDynamicDoubleArray{1.5, 1.5, 1.5, 3, 4.5, 6}));
    EXPECT_EQ(movingAverage({1, 2}, 2), (TDynamicDoubleArray{0, 0}));
    EXPECT_EQ(movingAverage({4, 4, 4, 4}, 1), (TDynamicDoubleArray{4, 4, 4, 4}));
    EXPECT_EQ(movingAverage({}, 3), TDynamicDoubleArray{});
}

TEST(TimeTest, DayCountsAndMilliseconds) {
    // 1.5 minus 1.0 days is half a day: 12 × 3,600,000 = 43,200,000 ms.
    EXPECT_EQ(diffMilliseconds(1.5, 1.0), 43'200'000);
    EXPECT_EQ(dateTimeToMilliseconds(millisecondsToDateTime(1234)), 1234);
    // A fraction of a day before zero converts to negative milliseconds.
    EXPECT_EQ(dateTimeToMilliseconds(-1.0 / 86'400'000.0), -1);
    // Thirty days, 2,592,000,000 ms, is refused with ERangeError.
    EXPECT_THROW(diffMilliseconds(30.0, 0.0), ERangeError);
    const TDateTime t = now();
    EXPECT_GT(t, 46'000.0); // after 2025
    // With one argument, the difference is taken against the present, so a fresh time stays within
    // five seconds.
    EXPECT_LE(std::abs(diffMilliseconds(t)), 5'000);
    EXPECT_EQ(diffSecs(now()), 0);
}
