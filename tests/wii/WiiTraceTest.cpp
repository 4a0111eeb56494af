/*
 * Checks the CSV trace reader and writer together with the whole-recording transform. Loading
 * skips comment lines, the header and blank lines, accepts rows of 4 or 10 fields, and stores each
 * time as a fraction of a day. Saving is expected to write all ten columns when some sample
 * carries the extra six values, and only four otherwise. Malformed files are run through errorOf
 * and only the start of each message is compared. A motionless recording is transformed to check
 * the reason it gives and the state it leaves behind.
 */
#include "WiiTrace.h"
#include "ErrorOf.h"
#include "TempTree.h"

#include <gtest/gtest.h>

using namespace quillon;
using namespace quillon::testbed;

TEST(WiiTraceTest, ReadsAndWritesSamplesAsLines) {
    TempTree tree;
    tree.write(tree.userPath("t.csv"),
               "# a comment\nmilliseconds,wx,wy,wz\n0, 128,129,154\r\n\n12,130,127,150,1,2,3,4,5,6\n");
    TWiiDataSamples samples;
    // The placeholder sample is gone after loading and the count is 2, so loading replaces what
    // the collection held rather than appending to it.
    samples.add({});
    loadWiiTrace(tree.userPath("t.csv"), samples);
    ASSERT_EQ(samples.count(), 2);
    EXPECT_EQ(samples.getDataSample(0).wiiMoteX, 128);
    // Times are kept as fractions of a day: 12 ms becomes 12 / 86,400,000.
    EXPECT_EQ(samples.getDataSample(1).time, 12 / 86'400'000.0);
    EXPECT_EQ(samples.getDataSample(1).wiiMoteZ, 150);
    // A 10-field row also fills the extension fields, and its tenth value, 6, lands in
    // nunchakuButtons.
    EXPECT_EQ(samples.getDataSample(1).nunchakuButtons, 6);

    // The 4-field first row comes back padded with six zeros because the other sample has
    // extension data. The spaces, the CRLF, the comment and the blank line from the input do not
    // reappear.
    saveWiiTrace(samples, tree.userPath("out.csv"));
    EXPECT_EQ(tree.read(tree.userPath("out.csv")),
              "milliseconds,wx,wy,wz,nx,ny,nz,jx,jy,buttons\n0,128,129,154,0,0,0,0,0,0\n"
              "12,130,127,150,1,2,3,4,5,6\n");
    // With only the 4-field sample left, the writer falls back to the short header and short rows.
    TWiiDataSamples remoteOnly;
    remoteOnly.add(samples.getDataSample(0));
    saveWiiTrace(remoteOnly, tree.userPath("out.csv"));
    EXPECT_EQ(tree.read(tree.userPath("out.csv")), "milliseconds,wx,wy,wz\n0,128,129,154\n");
}

TEST(WiiTraceTest, Errors) {
    TempTree tree;
    TWiiDataSamples samples;
    struct Case {
        std::string text;
        std::string error;
    };
    const std::string where = "(loadWiiTrace) " + tree.userPath("t.csv") + ", line 2: ";
    const Case cases[] = {
        {"0,1,2,3\n0,1,2\n", where + "expected 4 or 10 fields, found 3."},
        {"0,1,2,3\n0,1,2,3,4\n", where + "expected 4 or 10 fields, found 5."},
        {"0,1,2,3\n0,1,x,3\n", where + "'x' is not a valid integer value"},
        {"100,1,2,3\n50,1,2,3\n", where + "the time runs backwards (50 ms after 100 ms)."},
    };
    for (const Case& c : cases) {
        tree.write(tree.userPath("t.csv"), c.text);
        EXPECT_EQ(errorOf([&] { loadWiiTrace(tree.userPath("t.csv"), samples); }).substr(0, c.error.size()),
                  c.error);
    }
    // An empty file, a header with no rows, and blank lines plus a comment all count as a trace
    // with no samples, and the message carries no line number.
    for (const char* empty : {"", "milliseconds,wx,wy,wz\n", "\n# nothing recorded\n"}) {
        tree.write(tree.userPath("t.csv"), empty);
        EXPECT_EQ(errorOf([&] { loadWiiTrace(tree.userPath("t.csv"), samples); }),
                  "(loadWiiTrace) " + tree.userPath("t.csv") + ": the trace holds no samples.");
    }
    std::string long_;
    for (int i = 0; i < 1000; ++i) {
        long_ += std::to_string(i * 10) + ",128,128,154\n";
    }
    tree.write(tree.userPath("t.csv"), long_);
    EXPECT_EQ(errorOf([&] { loadWiiTrace(tree.userPath("t.csv"), samples); }),
              "(loadWiiTrace) " + tree.userPath("t.csv") +
                  ", line 1000: more samples than a recording holds (999).");
}

TEST(WiiTraceTest, AWholeRecordingSaysWhyItHasNoFeatures) {
    // Thirty default samples show no movement on any axis, so the dominant axis has no spread to
    // measure.
    TWiiDataSamples still;
    for (int i = 0; i < 30; ++i) {
        still.add({});
    }
    TWiiDataConformed conformed;
    EXPECT_EQ(
        transformWholeRecording(still, conformed),
        "(TWiiDataSamples.getTransformedData) The standard deviation of the dominant axis is too small.");
    // Even when the transform fails, conformed is marked invalid but still records all 30 points,
    // and the markers span the whole recording: 0, 0, 29, 29.
    EXPECT_FALSE(conformed.valid);
    EXPECT_EQ(conformed.numPoints, 30);
    EXPECT_EQ(still.markerIndices(), (std::array<int32_t, 4>{0, 0, 29, 29}));
}
