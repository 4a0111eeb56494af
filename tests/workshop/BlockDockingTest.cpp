#include "BlockCanvas.h"

#include <gtest/gtest.h>

#include <QRect>

using quillon::calcNorthTipOverlap;

// A dragged block of 125 x 36: its tip is the 3 pixels above it and its top 3 rows (6 x 125 pixels).
TEST(NorthTipOverlapTest, PercentOfTheTipLyingOnTheCandidate) {
    const QRect dragged(100, 100, 125, 36);
    struct Case {
        QRect candidate;
        int overlap;
    };
    const Case cases[] = {
        {QRect(100, 64, 125, 36), 50},  // the block above, touching: its bottom is the tip's upper half
        {QRect(100, 60, 125, 36), 0},   // 4 pixels higher: nothing
        {QRect(100, 100, 125, 36), 50}, // right on top of it: the tip's lower half
        {QRect(100, 70, 125, 36), 100}, // the whole tip
        {QRect(162, 70, 125, 36), 50},  // half of it sideways
        {QRect(225, 70, 125, 36), 0},   // edge to edge sideways
        {QRect(100, 103, 125, 36), 0},  // below the tip
    };
    for (const Case& c : cases) {
        EXPECT_EQ(calcNorthTipOverlap(dragged, c.candidate), c.overlap)
            << c.candidate.x() << "," << c.candidate.y();
    }
    // A block too flat for a tip docks nowhere.
    EXPECT_EQ(calcNorthTipOverlap(QRect(0, 0, 100, 9), QRect(0, -20, 100, 40)), 0);
}
