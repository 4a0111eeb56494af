#include "ErrorOf.h"
#include "TempTree.h"
#include "WiiData.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace quillon;
using namespace quillon::testing;

namespace {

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
    for (int i = 0; i < 998; ++i) {
        samples.add(reading(i % 256, 0, 0));
    }
    EXPECT_FALSE(samples.isFull());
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
    EXPECT_EQ(errorOf([&] { samples.getLastSample(); }), "(TWiiDataSamples.getLastSample) The array is empty.");
    EXPECT_EQ(errorOf([&] { samples.getRange(); }),
              "(TWiiDataSamples.getRange) Cannot calculate range of an empty array.");
    EXPECT_EQ(errorOf([&] { samples.getMin(); }), "(TWiiDataSamples.getMin) Cannot calculate min of an empty array.");
    EXPECT_EQ(errorOf([&] { samples.getMax(); }), "(TWiiDataSamples.getMax) Cannot calculate max of an empty array.");
    samples.setGestureStart_EventStart(0.25);
    EXPECT_EQ(samples.markerIndices()[0], 0);
    for (int i = 0; i < 5; ++i) {
        samples.add(reading(10 * i, 100, 120, i * 0.1));
    }
    samples.setGestureEnd_EventStart(0.5);
    EXPECT_EQ(samples.markerIndices()[2], 4);
    EXPECT_EQ(errorOf([&] { samples.getDataSample(-1); }),
              "(TWiiDataSamples.getDataSample) Requested index is less than 0: -1.");
    EXPECT_EQ(errorOf([&] { samples.getDataSample(5); }),
              "(TWiiDataSamples.getDataSample) Requested index is equal to or greater than the number of available "
              "samples: 5.");
    EXPECT_EQ(samples.findOlderSample(0.25), 2);
    EXPECT_EQ(samples.findOlderSample(0.0), -1);
    EXPECT_EQ(samples.getLinearDataSampleArray(wvWiiMoteX, 1, 3), (TDynamicDoubleArray{10, 20, 30}));
    EXPECT_EQ(samples.getLinearDataSampleArray(wvWiiMoteX, 3), (TDynamicDoubleArray{30, 40}));
    EXPECT_EQ(errorOf([&] { samples.getLinearDataSampleArray(0, -1, 2); }),
              "(TWiiDataSamples.getLinearDataSampleArray) Start index is less than 0: -1.");
    EXPECT_EQ(errorOf([&] { samples.getLinearDataSampleArray(0, 0, 5); }),
              "(TWiiDataSamples.getLinearDataSampleArray) End index is equal to or greater than the number of "
              "available samples: 5.");
    EXPECT_EQ(errorOf([&] { samples.getLinearDataSampleArray(0, 3, 2); }),
              "(TWiiDataSamples.getLinearDataSampleArray) End index(2 is less than the startNdx: 3.");
    EXPECT_EQ(errorOf([&] { getWiiDataValue(samples.getDataSample(0), 6); }), "(getWiiDataValue) Invalid value ID.");
    const auto lowHigh = samples.getLowHighValues();
    EXPECT_EQ(lowHigh[0], 0);
    EXPECT_EQ(lowHigh[1], 40);
    EXPECT_EQ(lowHigh[2], 100);
    EXPECT_DOUBLE_EQ(samples.getStdDev(wvWiiMoteX), std::sqrt(200.0));
    EXPECT_DOUBLE_EQ(samples.getAllStdDevs(0, 1)[0], 5.0);
}

TEST(WiiDataSamplesTest, TheLowestAxisWinsATieOfRanges) {
    TWiiDataSamples samples;
    samples.add(reading(100, 100, 100));
    samples.add(reading(110, 130, 130));
    double range = 0;
    EXPECT_EQ(samples.whoHasMaxRange(range), wvWiiMoteY);
    EXPECT_EQ(range, 30);
    // The absent Nunchuk's three axes have range 0; the first of them wins.
    EXPECT_EQ(samples.whoHasMinRange(range), wvNunchakuX);
    EXPECT_EQ(range, 0);
}

TEST(FeatureExtractionTest, RunsOfStrongMotionAndTheirSpikes) {
    // A run goes on across a jump from one side of the band to the other.
    const TDynamicPeakTroughArray runs = buildPeakTroughArray({0, 1, 1, 0, -1, 1, 0.5, 0.8}, 0.75, -0.75);
    EXPECT_EQ(runs, (TDynamicPeakTroughArray{{1, 2}, {4, 5}, {7, 7}}));
    bool first = true;
    std::vector<int32_t> spikes;
    int32_t count = 0;
    int32_t maxPos = -5;
    int32_t minPos = -5;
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
    EXPECT_NEAR(params.warpRatio, 501.0 / 51.0, 1e-12);
    EXPECT_EQ(params.startNdx, 15);
    EXPECT_EQ(params.padCount, 0);
    EXPECT_EQ(params.lowCutoff, -0.75);
    EXPECT_EQ(params.highCutoff, 0.75);
    EXPECT_EQ(remote.spikes[0], (std::vector<int32_t>{40, 90}));
    EXPECT_EQ(remote.spikeCounts[0], 2);
    // Output position 250 reads source position 40, the first spike.
    TDynamicDoubleArray source(200, 0.0);
    source[40] = 1.0;
    const TDynamicDoubleArray out = doOneTransformation(source, 1000, params);
    EXPECT_DOUBLE_EQ(out[250], sigmoid(1.0));
    EXPECT_DOUBLE_EQ(out[249], 0.5);
}

TEST(FeatureExtractionTest, SpikesAt10And110PadTheStart) {
    TWorkVariables remote = spikesAt({10, 110}, 300);
    TWorkVariables nunchuk = quiet(300);
    TTransformationParameters params;
    calculateConformanceParameters(remote, nunchuk, params, 0.75, 1000);
    EXPECT_EQ(params.startNdx, 0);
    EXPECT_EQ(params.padCount, 200);
    TDynamicDoubleArray source(300, 2.0);
    const TDynamicDoubleArray out = doOneTransformation(source, 1000, params);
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
    EXPECT_EQ(errorFor({300}), "(TWiiDataSamples.calculateConformanceParameters) There must be at least 2 spikes in "
                               "the original data pattern. .");
    EXPECT_EQ(errorFor({}), "(TWiiDataSamples.calculateConformanceParameters) There must be at least 2 spikes in "
                            "the original data pattern. .");
    EXPECT_EQ(errorFor({100, 700}), "(TWiiDataSamples.calculateConformanceParameters) Warp ratio cannot be less "
                                    "than 1.  Warp ratio: 0.833611");
    EXPECT_EQ(errorOf([] { doOneTransformation(TDynamicDoubleArray(9, 0.0), 1000, {}); }),
              "(TWiiDataSamples.doOneTransformation) Too few data points.");
}

TEST(FeatureExtractionTest, MovingAverageOfTwelveValues) {
    TDynamicDoubleArray values;
    for (int i = 1; i <= 12; ++i) {
        values.push_back(i);
    }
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
        const int x = i >= 30 && i < 90 ? 128 + static_cast<int>(std::lround(40 * std::sin(2 * M_PI * phase))) : 128;
        samples.add(reading(x, 128 + i % 2, 154, i / 86'400'000.0 * 10));
    }
    samples.setGestureMarkerIndices(0, samples.count() - 1);
    TWiiDataConformed conformed;
    samples.getTransformedData(TWiiCalibration{}, false, conformed, true);
    ASSERT_TRUE(conformed.valid);
    EXPECT_EQ(conformed.numPoints, 1000);
    EXPECT_EQ(conformed.dominantAxis, wvWiiMoteX);
    EXPECT_EQ(conformed.dominantRange, 80);
    EXPECT_EQ(conformed.leastAxis, wvNunchakuX);
    EXPECT_EQ(getNumInputsInTransformedPattern(conformed), 6000);
    // The absent Nunchuk stays zero through centring and scaling.
    for (double value : conformed.nunchakuOut[1]) {
        ASSERT_EQ(value, 0.5);
    }
    EXPECT_EQ(conformed.wiiMoteWork.spikeCounts[0], 2);
    const TDynamicDoubleArray all = getAllConformedData(conformed);
    ASSERT_EQ(all.size(), 6000u);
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
        still.add(reading(128, 128, 154));
    }
    still.setGestureMarkerIndices(0, 49);
    TWiiDataConformed conformed;
    EXPECT_EQ(errorOf([&] { still.getTransformedData({}, true, conformed, true); }),
              "(TWiiDataSamples.getTransformedData) The standard deviation of the dominant axis is too small.");

    // One push: one run of strong motion, so fewer than two spikes.
    TWiiDataSamples once;
    for (int i = 0; i < 60; ++i) {
        once.add(reading(i >= 25 && i < 35 ? 200 : 128, 128, 154));
    }
    once.setGestureMarkerIndices(0, 59);
    once.getTransformedData({}, false, conformed, true);
    EXPECT_FALSE(conformed.valid);
    EXPECT_EQ(conformed.numPoints, 60);
    EXPECT_EQ(conformed.wiiMoteOut[0], conformed.wiiMoteWork.smoothed[0]);
    std::string message;
    EXPECT_FALSE(isValidConformedData("TWiiClassify.Classify", conformed, message));
    EXPECT_EQ(message, "(TWiiClassify.Classify) Incorrect number of data fields found in transformed data pattern.  "
                       "Expected # 6000 but found # 360.");
    EXPECT_EQ(errorOf([&] { getAllConformedData(conformed); }),
              "(getAllConformedData) Incorrect number of data fields found in transformed data pattern.  Expected # "
              "6000 but found # 360.");
}

TEST(WiiDataSamplesTest, SavesItsSamplesAsText) {
    TempTree tree;
    TWiiDataSamples samples;
    samples.add(reading(1, 2, 3, 0.5));
    samples.add(reading(4, 5, 6, 0.5 + 10 / 86'400'000.0));
    samples.setGestureMarkerIndices(0, 1);
    samples.SaveToFile(tree.path("samples.txt"));
    const std::string text = tree.read("samples.txt");
    EXPECT_NE(text.find("NumSamples: 2\r\nGestureDetectionIndices: 0, 0, 1, 1\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\r\n4, 5, 6 | 0, 0, 0 | 43200010, 10 | 0.500000115740741, 1.15740740"), std::string::npos)
        << text;
}
