#include "GestureCorpus.h"

#include <gtest/gtest.h>

#include <iostream>
#include <sstream>

using namespace quillon;
using namespace quillon::gestures;

namespace {

constexpr int kPerformancesPerGesture = 20;
// The factory patterns recognise about 98 % of other performers' gestures (the tuning half gave
// 98.6 %); the floor leaves room for a changed model without letting the classifier break unseen.
constexpr double kFloor = 0.92;

} // namespace

// Performances the factory traces never saw, by hands that stray half as far again, classified with
// each robot's patterns as the build installs them.
TEST(GestureAccuracyTest, OtherPerformersGesturesAreRecognised) {
    TAccuracy all;
    for (const std::string& robot : shippedRobots()) {
        TWiiClassify classifier(std::string(QUILLON_BIN_DIR) + "/codes/" + robot + "-wiimotePatterns.dat",
                                [](const std::string& message) { FAIL() << message; });
        std::ostringstream misses;
        const TAccuracy accuracy =
            heldOutAccuracy(classifier, robot, kTestFirst, kPerformancesPerGesture, &misses);
        std::cout << robot << ": " << accuracy.correct << " of " << accuracy.total << " recognised, "
                  << accuracy.invalid << " without valid features\n"
                  << misses.str();
        EXPECT_GE(accuracy.fraction(), kFloor - 0.05) << robot;
        all.correct += accuracy.correct;
        all.total += accuracy.total;
    }
    std::cout << "Held-out accuracy: " << all.correct << " of " << all.total << " = " << 100 * all.fraction()
              << " %\n";
    ::testing::Test::RecordProperty("accuracy_percent", std::to_string(100 * all.fraction()));
    EXPECT_GE(all.fraction(), kFloor);
}
