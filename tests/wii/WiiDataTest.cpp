/*
 * Checks the gesture pipeline from raw remote samples to a conformed 6000-value pattern, and the
 * decoding of remote reports. TWiiDataSamples holds up to 999 readings with gesture markers and
 * statistics. getTransformedData scales each axis by its mean and deviation and smooths it with a
 * moving average. It then finds runs of strong motion beyond a band and a spike in each run. From
 * the spikes it derives a warp ratio and start index, which doOneTransformation uses to stretch
 * each axis to 1000 points. The tests trace these steps with hand-built inputs and worked numbers.
 */
#include "WiiData.h"
#include "ErrorOf.h"
#include "TempTree.h"
#include "WiiReports.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace quillon;
using namespace quillon::testbed;

namespace {

// Sets only the time and the remote's three axes, so the Nunchuk and joystick fields keep their
// defaults.
TWiiDataSample reading(int x, int y, int z, double time = 0.0) {
    TWiiDataSample sample;
    sample.time = time;
    sample.wiiMoteX = x;
    sample.wiiMoteY = y;
    sample.wiiMoteZ = z;
    return sample;
}

// Smoothed remote X values that are 0 except for single strong points at the given positions.
TWorkVariables spikesAt(std::initializer_list<int> positions, size_t length) {
    TWorkVariables work;
    for (auto& axis : work.smoothed) {
        axis.assign(length, 0.0);
    }
    for (int position : positions) {
        work.smoothed[0][static_cast<size_t>(position)] = 1.0;
    }
    return work;
}

TWorkVariables quiet(size_t length) {
    return spikesAt({}, length);
}

} // namespace

TEST(WiiDataSamplesTest, HoldsAtMost999Samples) {
    TWiiDataSamples samples;
    // i % 256 keeps each X value within a byte.
    for (int i = 0; i < 998; ++i) {
        samples.add(reading(i % 256, 0, 0));
    }
    EXPECT_FALSE(samples.isFull());
    // The 999th add fills the array. A further add throws and leaves the last sample as it was.
    samples.add(reading(1, 2, 3));
    EXPECT_TRUE(samples.isFull());
    EXPECT_EQ(samples.count(), 999);
    EXPECT_EQ(errorOf([&] { samples.add(reading(0, 0, 0)); }), "(TWiiDataSamples.add) array is full.");
    EXPECT_EQ(samples.getLastSample().wiiMoteZ, 3);
    samples.clear();
    EXPECT_EQ(samples.count(), 0);
}

TEST(WiiDataSamplesTest, LookupsAndTheirErrors) {
    TWiiDataSamples samples;
    EXPECT_EQ(errorOf([&] { samples.getLastSample(); }),
              "(TWiiDataSamples.getLastSample) The array is empty.");
    EXPECT_EQ(errorOf([&] { samples.getRange(); }),
              "(TWiiDataSamples.getRange) Cannot calculate range of an empty array.");
    EXPECT_EQ(errorOf([&] { samples.getMin(); }),
              "(TWiiDataSamples.getMin) Cannot calculate min of an empty array.");
    EXPECT_EQ(errorOf([&] { samples.getMax(); }),
              "(TWiiDataSamples.getMax) Cannot calculate max of an empty array.");
    // On an empty array, the start marker goes to index 0.
    samples.setGestureStart_EventStart(0.25);
    EXPECT_EQ(samples.markerIndices()[0], 0);
    for (int i = 0; i < 5; ++i) {
        samples.add(reading(10 * i, 100, 120, i * 0.1));
    }
    // The samples sit at times 0 to 0.4, so an end time past the last one puts the end marker on
    // index 4.
    samples.setGestureEnd_EventStart(0.5);
    EXPECT_EQ(samples.markerIndices()[2], 4);
    EXPECT_EQ(errorOf([&] { samples.getDataSample(-1); }),
              "(TWiiDataSamples.getDataSample) Requested index is less than 0: -1.");
    EXPECT_EQ(
        errorOf([&] { samples.getDataSample(5); }),
        "(TWiiDataSamples.getDataSample) Requested index is equal to or greater than the number of available "
        "samples: 5.");
    // The newest sample older than 0.25 is index 2, at time 0.2. Nothing is older than 0, which
    // gives -1.
    EXPECT_EQ(samples.findOlderSample(0.25), 2);
    EXPECT_EQ(samples.findOlderSample(0.0), -1);
    // Start and end are both inclusive, so 1 to 3 gives three values. With no end given, the range
    // runs to the last sample.
    EXPECT_EQ(samples.getLinearDataSampleArray(wvWiiMoteX, 1, 3), (TDynamicDoubleArray{10, 20, 30}));
    EXPECT_EQ(samples.getLinearDataSampleArray(wvWiiMoteX, 3), (TDynamicDoubleArray{30, 40}));
    EXPECT_EQ(errorOf([&] { samples.getLinearDataSampleArray(0, -1, 2); }),
              "(TWiiDataSamples.getLinearDataSampleArray) Start index is less than 0: -1.");
    EXPECT_EQ(
        errorOf([&] { samples.getLinearDataSampleArray(0, 0, 5); }),
        "(TWiiDataSamples.getLinearDataSampleArray) End index is equal to or greater than the number of "
        "available samples: 5.");
    EXPECT_EQ(errorOf([&] { samples.getLinearDataSampleArray(0, 3, 2); }),
              "(TWiiDataSamples.getLinearDataSampleArray) End index(2 is less than the startNdx: 3.");
    EXPECT_EQ(errorOf([&] { getWiiDataValue(samples.getDataSample(0), 6); }),
              "(getWiiDataValue) Invalid value ID.");
    const auto lowHigh = samples.getLowHighValues();
    // Holds each axis's low then its high: X spans 0 to 40, and Y's low is 100.
    EXPECT_EQ(lowHigh[0], 0);
    EXPECT_EQ(lowHigh[1], 40);
    EXPECT_EQ(lowHigh[2], 100);
    // This is the population deviation. X is 0, 10, 20, 30, 40 with mean 20. The squared offsets
    // sum to 400 + 100 + 0 + 100 + 400 = 1000, and 1000 / 5 = 200.
    EXPECT_DOUBLE_EQ(samples.getStdDev(wvWiiMoteX), std::sqrt(200.0));
    // Over samples 0 and 1, X is 0 and 10, which gives a deviation of 5.
    EXPECT_DOUBLE_EQ(samples.getAllStdDevs(0, 1)[0], 5.0);
}

TEST(WiiDataSamplesTest, TheLowestAxisWinsATieOfRanges) {
    TWiiDataSamples samples;
    samples.add(reading(100, 100, 100));
    samples.add(reading(110, 130, 130));
    double range = 0;
    // X ranges over 10, while Y and Z range over 30 each. Y wins the tie as the lower axis ID.
    EXPECT_EQ(samples.whoHasMaxRange(range), wvWiiMoteY);
    EXPECT_EQ(range, 30);
    // The absent Nunchuk's three axes have range 0; the first of them wins.
    EXPECT_EQ(samples.whoHasMinRange(range), wvNunchakuX);
    EXPECT_EQ(range, 0);
}

TEST(FeatureExtractionTest, RunsOfStrongMotionAndTheirSpikes) {
    // A run goes on across a jump from one side of the band to the other.
    const TDynamicPeakTroughArray runs = buildPeakTroughArray({0, 1, 1, 0, -1, 1, 0.5, 0.8}, 0.75, -0.75);
    // The strong points are indices 1, 2, 4, 5 and 7. Index 3 (0) ends the first run. The jump
    // from -1 to 1 stays one run, 0.5 at index 6 ends it, and 0.8 forms a run of one.
    EXPECT_EQ(runs, (TDynamicPeakTroughArray{{1, 2}, {4, 5}, {7, 7}}));
    bool first = true;
    std::vector<int32_t> spikes;
    int32_t count = 0;
    // Starting at -5 shows that buildSpikeArray overwrites both bounds.
    int32_t maxPos = -5;
    int32_t minPos = -5;
    // first, count and the two positions are passed by reference and updated, and first ends up
    // false once a spike is added.
    buildSpikeArray(runs, first, spikes, count, maxPos, minPos);
    // The middles 1.5 and 4.5 round to the even neighbours.
    EXPECT_EQ(spikes, (std::vector<int32_t>{2, 4, 7}));
    EXPECT_EQ(count, 3);
    EXPECT_FALSE(first);
    EXPECT_EQ(minPos, 2);
    EXPECT_EQ(maxPos, 7);
    // A value on the band's edge counts as strong.
    EXPECT_EQ(buildPeakTroughArray({0.75, -0.75, 0}, 0.75, -0.75), (TDynamicPeakTroughArray{{0, 1}}));
}

TEST(FeatureExtractionTest, SpikesAt40And90) {
    TWorkVariables remote = spikesAt({40, 90}, 200);
    TWorkVariables nunchuk = quiet(200);
    TTransformationParameters params;
    calculateConformanceParameters(remote, nunchuk, params, 0.75, 1000);
    // Spikes 40 and 90 span a core of 90 - 40 + 1 = 51 points, so the ratio is 501 / 51 ≈ 9.82.
    EXPECT_NEAR(params.warpRatio, 501.0 / 51.0, 1e-12);
    // Start = Round(40 - 250 / 9.82) = Round(14.55) = 15. That lies inside the data, so there is
    // no padding.
    EXPECT_EQ(params.startNdx, 15);
    EXPECT_EQ(params.padCount, 0);
    EXPECT_EQ(params.lowCutoff, -0.75);
    EXPECT_EQ(params.highCutoff, 0.75);
    EXPECT_EQ(remote.spikes[0], (std::vector<int32_t>{40, 90}));
    EXPECT_EQ(remote.spikeCounts[0], 2);
    // Output positions 241 to 250 read source position 40, the first spike: Round(241 / 9.82) = 25 and
    // Round(250 / 9.82) = 25, while 240 and 251 round to 24 and 26.
    TDynamicDoubleArray source(200, 0.0);
    source[40] = 1.0;
    // Output i reads source 15 + Round(i / 9.82) and holds sigmoid of that value cubed, so sources
    // holding 0 give 0.5.
    const TDynamicDoubleArray out = doOneTransformation(source, 1000, params);
    EXPECT_DOUBLE_EQ(out[240], 0.5);
    EXPECT_DOUBLE_EQ(out[241], sigmoid(1.0));
    EXPECT_DOUBLE_EQ(out[250], sigmoid(1.0));
    EXPECT_DOUBLE_EQ(out[251], 0.5);
}

TEST(FeatureExtractionTest, SpikesAt10And110PadTheStart) {
    TWorkVariables remote = spikesAt({10, 110}, 300);
    TWorkVariables nunchuk = quiet(300);
    TTransformationParameters params;
    calculateConformanceParameters(remote, nunchuk, params, 0.75, 1000);
    // Spikes 10 and 110 give a warp of 501 / 101 ≈ 4.96. Since 10 - 250 / 4.96 is negative, the
    // start stays at 0 and 200 padding outputs come first.
    EXPECT_EQ(params.startNdx, 0);
    EXPECT_EQ(params.padCount, 200);
    TDynamicDoubleArray source(300, 2.0);
    const TDynamicDoubleArray out = doOneTransformation(source, 1000, params);
    // Padding outputs hold 0.5, and the first real value, 2.0, gives sigmoid(2³) = sigmoid(8).
    EXPECT_DOUBLE_EQ(out[199], 0.5);
    EXPECT_DOUBLE_EQ(out[200], sigmoid(8.0));
}

TEST(FeatureExtractionTest, ConformanceErrors) {
    const auto errorFor = [](std::initializer_list<int> positions) {
        TWorkVariables remote = spikesAt(positions, 800);
        TWorkVariables nunchuk = quiet(800);
        TTransformationParameters params;
        return errorOf([&] { calculateConformanceParameters(remote, nunchuk, params, 0.75, 1000); });
    };
    // A single spike, or none, cannot define a span.
    EXPECT_EQ(errorFor({300}),
              "(TWiiDataSamples.calculateConformanceParameters) There must be at least 2 spikes in "
              "the original data pattern. .");
    EXPECT_EQ(errorFor({}),
              "(TWiiDataSamples.calculateConformanceParameters) There must be at least 2 spikes in "
              "the original data pattern. .");
    // Spikes 100 and 700 span 601 points, and 501 / 601 ≈ 0.8336 would shrink rather than stretch.
    EXPECT_EQ(errorFor({100, 700}),
              "(TWiiDataSamples.calculateConformanceParameters) Warp ratio cannot be less "
              "than 1.  Warp ratio: 0.833611");
    // Nine points are too few for a transformation.
    EXPECT_EQ(errorOf([] { doOneTransformation(TDynamicDoubleArray(9, 0.0), 1000, {}); }),
              "(TWiiDataSamples.doOneTransformation) Too few data points.");
}

TEST(FeatureExtractionTest, MovingAverageOfTwelveValues) {
    TDynamicDoubleArray values;
    for (int i = 1; i <= 12; ++i) {
        values.push_back(i);
    }
    // With a window of 10 over 1 to 12, outputs 0 to 10 are (1 + … + 10) / 10 = 5.5. At index 11
    // the sum gains 12 and loses 1, giving (55 + 12 - 1) / 10 = 6.6, so the value 11 never enters
    // the sum.
    const TDynamicDoubleArray out = movingAverage(values, 10);
    for (size_t i = 0; i <= 10; ++i) {
        EXPECT_DOUBLE_EQ(out[i], 5.5);
    }
    EXPECT_DOUBLE_EQ(out[11], 6.6);
}

TEST(FeatureExtractionTest, AGestureBecomesSixThousandValues) {
    TWiiDataSamples samples;
    // At rest, a push along X and back, at rest again.
    for (int i = 0; i < 120; ++i) {
        const double phase = (i - 30) / 60.0;
        // X swings ±40 around 128 over samples 30 to 89, one full sine period.
        const int x =
            i >= 30 && i < 90 ? 128 + static_cast<int>(std::lround(40 * std::sin(2 * M_PI * phase))) : 128;
        // Times are fractions of a day, so i / 86,400,000 × 10 puts samples 10 ms apart. Y
        // alternates between 128 and 129.
        samples.add(reading(x, 128 + i % 2, 154, i / 86'400'000.0 * 10));
    }
    samples.setGestureMarkerIndices(0, samples.count() - 1);
    TWiiDataConformed conformed;
    samples.getTransformedData(TWiiCalibration{}, false, conformed, true);
    ASSERT_TRUE(conformed.valid);
    EXPECT_EQ(conformed.numPoints, 1000);
    EXPECT_EQ(conformed.dominantAxis, wvWiiMoteX);
    // X runs from 88 to 168, a range of 80.
    EXPECT_EQ(conformed.dominantRange, 80);
    // The remote's Z stands still: range 0 like the absent Nunchuk's axes, and the lower id.
    EXPECT_EQ(conformed.leastAxis, wvWiiMoteZ);
    EXPECT_EQ(getNumInputsInTransformedPattern(conformed), 6000);
    // The absent Nunchuk stays zero through centring and scaling.
    for (double value : conformed.nunchakuOut[1]) {
        // 0.5 is sigmoid(0).
        ASSERT_EQ(value, 0.5);
    }
    // The positive and negative halves of the sine make two runs, so there are two spikes.
    EXPECT_EQ(conformed.wiiMoteWork.spikeCounts[0], 2);
    const TDynamicDoubleArray all = getAllConformedData(conformed);
    ASSERT_EQ(all.size(), 6000u);
    // The blocks are laid end to end, 1000 values each, so block 1 (remote Y) starts at index
    // 1000.
    EXPECT_EQ(all[1000 + 17], conformed.wiiMoteOut[1][17]);
    std::string message;
    EXPECT_TRUE(isValidConformedData("caller", conformed, message));
    EXPECT_EQ(message, "(caller) No error.");
    EXPECT_DOUBLE_EQ(getConformedStdDev(conformed, wvWiiMoteX), conformed.wiiMoteWork.stdDevs[0]);
    EXPECT_EQ(errorOf([&] { getConformedStdDev(conformed, 6); }), "(getConformedStdDev) Invalid value ID.");
}

TEST(FeatureExtractionTest, FailuresLeaveTheSmoothedDataInPlace) {
    TWiiDataSamples still;
    for (int i = 0; i < 50; ++i) {
        // Fifty identical readings give every axis a deviation of 0.
        still.add(reading(128, 128, 154));
    }
    still.setGestureMarkerIndices(0, 49);
    TWiiDataConformed conformed;
    EXPECT_EQ(
        errorOf([&] { still.getTransformedData({}, true, conformed, true); }),
        "(TWiiDataSamples.getTransformedData) The standard deviation of the dominant axis is too small.");

    // One push: one run of strong motion, so fewer than two spikes.
    TWiiDataSamples once;
    for (int i = 0; i < 60; ++i) {
        once.add(reading(i >= 25 && i < 35 ? 200 : 128, 128, 154));
    }
    once.setGestureMarkerIndices(0, 59);
    // Here getTransformedData does not throw. It marks the result invalid and keeps the smoothed,
    // unwarped 60 points per axis.
    once.getTransformedData({}, false, conformed, true);
    EXPECT_FALSE(conformed.valid);
    EXPECT_EQ(conformed.numPoints, 60);
    EXPECT_EQ(conformed.wiiMoteOut[0], conformed.wiiMoteWork.smoothed[0]);
    std::string message;
    EXPECT_FALSE(isValidConformedData("TWiiClassify.Classify", conformed, message));
    // 6 blocks × 60 points = 360 values instead of 6000.
    EXPECT_EQ(message,
              "(TWiiClassify.Classify) Incorrect number of data fields found in transformed data pattern.  "
              "Expected # 6000 but found # 360.");
    EXPECT_EQ(errorOf([&] { getAllConformedData(conformed); }),
              "(getAllConformedData) Incorrect number of data fields found in transformed data pattern.  "
              "Expected # "
              "6000 but found # 360.");
}

TEST(WiiDataSamplesTest, SavesItsSamplesAsText) {
    TempTree tree;
    TWiiDataSamples samples;
    samples.add(reading(1, 2, 3, 0.5));
    samples.add(reading(4, 5, 6, 0.5 + 10 / 86'400'000.0));
    samples.setGestureMarkerIndices(0, 1);
    samples.SaveToFile(tree.userPath("samples.txt"));
    const std::string text = tree.read(tree.userPath("samples.txt"));
    // The four marker indices print as 0, 0, 1, 1 after setGestureMarkerIndices(0, 1).
    EXPECT_NE(text.find("NumSamples: 2\r\nGestureDetectionIndices: 0, 0, 1, 1\r\n"), std::string::npos)
        << text;
    // Times print as milliseconds of the day: half a day is 43,200,000 ms, plus 10 gives 43200010.
    // The 10 that follows is the step from the previous sample.
    EXPECT_NE(text.find("\r\n4, 5, 6 | 0, 0, 0 | 43200010, 10 | 0.500000115740741, 1.15740740"),
              std::string::npos)
        << text;
}

TEST(FeatureExtractionTest, AHandComputedGesture) {
    // Remote X: ten readings of 100, then ten of 140; mean 120, deviation 20, so the scaled values
    // are -1 and +1. Y and Z stand still and the Nunchuk is absent.
    TWiiDataSamples samples;
    for (int i = 0; i < 20; ++i) {
        samples.add(reading(i < 10 ? 100 : 140, 128, 154));
    }
    samples.setGestureMarkerIndices(0, 19);
    TWiiDataConformed conformed;
    samples.getTransformedData({}, true, conformed, true);
    ASSERT_TRUE(conformed.valid);
    EXPECT_EQ(conformed.wiiMoteWork.means[0], 120);
    EXPECT_EQ(conformed.wiiMoteWork.stdDevs[0], 20);
    EXPECT_EQ(conformed.wiiMoteWork.raw[0][9], -1);
    EXPECT_EQ(conformed.wiiMoteWork.raw[0][10], 1);
    // The running sum leaves the 11th value out until it drops out again: positions 0 to 10 are the
    // mean of the first ten, and from 11 on each step adds +1 and takes away -1.
    const TDynamicDoubleArray smoothed{-1, -1,   -1,   -1,   -1,   -1, -1,  -1,  -1,  -1,
                                       -1, -0.8, -0.6, -0.4, -0.2, 0,  0.2, 0.4, 0.6, 0.8};
    for (size_t i = 0; i < smoothed.size(); ++i) {
        EXPECT_DOUBLE_EQ(conformed.wiiMoteWork.smoothed[0][i], smoothed[i]) << i;
    }
    // Runs 0-11 and 19-19: spikes at Round(5.5) = 6 and 19. Core 14, warp 501 / 14 = 35.79, start
    // Round(6 - 250 / 35.79) = -1, so 36 padding points and start 0.
    EXPECT_EQ(conformed.wiiMoteWork.peakTroughs[0], (TDynamicPeakTroughArray{{0, 11}, {19, 19}}));
    EXPECT_EQ(conformed.wiiMoteWork.spikes[0], (std::vector<int32_t>{6, 19}));
    const TDynamicDoubleArray& x = conformed.wiiMoteOut[0];
    EXPECT_EQ(x[35], 0.5);
    EXPECT_DOUBLE_EQ(x[36], sigmoid(-1.0));
    // Smoothed positions 0 to 10 all hold -1, so outputs reading any of them give sigmoid(-1).
    EXPECT_DOUBLE_EQ(x[53], sigmoid(-1.0));
    // Source 11 (-0.8) fills outputs 412 to 447; source 19 (0.8) ends at 733, and the rest is padding.
    EXPECT_DOUBLE_EQ(x[411], sigmoid(-1.0));
    EXPECT_DOUBLE_EQ(x[412], sigmoid(-0.8 * -0.8 * -0.8));
    EXPECT_DOUBLE_EQ(x[447], sigmoid(-0.8 * -0.8 * -0.8));
    EXPECT_DOUBLE_EQ(x[733], sigmoid(0.8 * 0.8 * 0.8));
    EXPECT_EQ(x[734], 0.5);
    EXPECT_EQ(x[999], 0.5);
    // Remote Y is constant, and its output stays at 0.5.
    EXPECT_EQ(conformed.wiiMoteOut[1][500], 0.5);
}

TEST(WiiReportsTest, NunchukBytesDecodeToBytes) {
    struct Case {
        int raw;
        int decoded;
    };
    // 0xFE and 0xFF: (0xE9 + 0x17) and (0xE8 + 0x17); the first passes 255 and wraps round.
    const Case cases[] = {{0x17, 0x17}, {0xFF, 0xFF}, {0x00, 0x2E}, {0x80, 0xAE}, {0xFE, 0x00}, {0xE8, 0x16}};
    for (const Case& c : cases) {
        EXPECT_EQ(decodeNunchakuByte(c.raw), c.decoded) << c.raw;
    }
    for (int raw = 0; raw < 256; ++raw) {
        // Checks that every byte value stays within a byte after decoding, so the wrap applies to
        // all 256 inputs.
        ASSERT_LE(decodeNunchakuByte(raw), 255) << raw;
    }
}

TEST(WiiReportsTest, ASampleFromAReport) {
    TWiiReportData data(21, 0);
    data[0] = 0x10;
    data[1] = 0x08;
    data[2] = 120;
    data[3] = 131;
    data[4] = 152;
    data[15] = 0x17; // joystick X
    data[16] = 0xFE; // joystick Y, past 255 before it wraps
    data[17] = 0x80;
    data[20] = 0xFF; // no Nunchuk button down
    // Byte 0 forms the high half of the button word and byte 1 the low half.
    EXPECT_EQ(wiiButtonWord(data), 0x1008);
    TWiiDataSample sample;
    // The true flag marks a Nunchuk as present, so its bytes are decoded: 0x80 gives 0xAE, and the
    // button byte reads as 0xFF.
    ASSERT_TRUE(fillSampleFromReport(kWiiReportFull, data, true, 0.25, sample));
    EXPECT_EQ(sample.time, 0.25);
    EXPECT_EQ(sample.wiiMoteX, 120);
    EXPECT_EQ(sample.wiiMoteZ, 152);
    EXPECT_EQ(sample.joystickX, 0x17);
    EXPECT_EQ(sample.joystickY, 0x00);
    EXPECT_EQ(sample.nunchakuX, 0xAE);
    EXPECT_EQ(sample.nunchakuButtons, 0xFF);
    // With the flag false, the Nunchuk fields come out as 0.
    ASSERT_TRUE(fillSampleFromReport(kWiiReportFull, data, false, 0.25, sample));
    EXPECT_EQ(sample.nunchakuX, 0);
    // This report type fills no joystick value, so the joystick stays 0 even with the flag true.
    ASSERT_TRUE(fillSampleFromReport(kWiiReportButtonsAccel, data, true, 0.25, sample));
    EXPECT_EQ(sample.joystickX, 0);
    // An acknowledge report returns false and leaves the sample cleared, so wiiMoteX reads 0
    // afterwards.
    EXPECT_FALSE(fillSampleFromReport(kWiiReportAcknowledge, data, true, 0.25, sample));
    EXPECT_EQ(sample.wiiMoteX, 0);
    // Two bytes are too short to fill a sample.
    EXPECT_FALSE(fillSampleFromReport(kWiiReportButtons, {0, 0}, true, 0.25, sample));
}
