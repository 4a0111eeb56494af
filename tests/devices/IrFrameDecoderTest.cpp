#include "IrFrameDecoder.h"
#include "PulseTrain.h"

#include <gtest/gtest.h>

using namespace quillon::testbed;

namespace {

using CodeCase = DecodedIrCode;

class IrFrameDecoderRoundTrip : public ::testing::TestWithParam<CodeCase> {};

// Each duration scaled by its own factor, cycling through `factors`.
std::vector<double> distorted(std::vector<double> durations, const std::vector<double>& factors) {
    for (std::size_t i = 0; i < durations.size(); ++i) {
        durations[i] *= factors[i % factors.size()];
    }
    return durations;
}

} // namespace

TEST_P(IrFrameDecoderRoundTrip, IdealAndDistortedTrainsGiveTheCodeBack) {
    const CodeCase c = GetParam();
    const PulseTrain train(c.code, c.bitCount);
    EXPECT_EQ(IrFrameDecoder::decode(train.durations()), (DecodedIrCode{c.code, c.bitCount}));
    // Real remotes and senders stretch pulses and shrink spaces (or the other way round).
    EXPECT_EQ(IrFrameDecoder::decode(distorted(train.durations(), {1.25, 0.78})),
              (DecodedIrCode{c.code, c.bitCount}));
    EXPECT_EQ(IrFrameDecoder::decode(distorted(train.durations(), {0.75, 1.28, 1.1})),
              (DecodedIrCode{c.code, c.bitCount}));
}

INSTANTIATE_TEST_SUITE_P(RobotCodes, IrFrameDecoderRoundTrip,
                         ::testing::Values(CodeCase{0x8E, 8}, CodeCase{0x80, 8}, CodeCase{0xFF, 8},
                                           CodeCase{0x3AA, 12}, CodeCase{0x186, 12}, CodeCase{0x2AAAAA, 22},
                                           CodeCase{0x3FFFFFFF, 30}, CodeCase{0x20000001, 30}));

TEST(IrFrameDecoderTest, PulseTrainsHaveTheRobotFrameShape) {
    // $8E = 1000 1110: header 8 units, then space 4 (1) or 1 (0) units, pulse 1 unit per bit.
    const double unit = 1e6 / 1200;
    const std::vector<double> expected{8 * unit, 4 * unit, unit,     unit, unit,     unit, unit, unit, unit,
                                       4 * unit, unit,     4 * unit, unit, 4 * unit, unit, unit, unit};
    const PulseTrain train(0x8E, 8);
    ASSERT_EQ(train.durations().size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_NEAR(train.durations()[i], expected[i], 1e-6) << "duration " << i;
    }
    EXPECT_NEAR(train.totalMicroseconds(), 36 * unit, 1e-6);
    // The short-unit timing of long codes: header 5, long space 2 units of 64/115200 s.
    const PulseTrain longCode(0b10, 2, kShortUnitTiming);
    const double shortUnit = 64e6 / 115200;
    EXPECT_TRUE(longCode.matches({5 * shortUnit, 2 * shortUnit, shortUnit, shortUnit, shortUnit}, 1e-9));
}

TEST(IrFrameDecoderTest, DurationsBeyondTheToleranceAreNoFrame) {
    const std::vector<double> ideal = PulseTrain(0x8E, 8).durations();
    struct Case {
        std::size_t index;
        double factor;
    };
    // Header 35 % long, a 1-unit space 35 % short, a pulse twice as long, a 4-unit space 2.5 units.
    for (const Case c : {Case{0, 1.35}, Case{3, 0.65}, Case{4, 2.0}, Case{1, 2.5 / 4}}) {
        std::vector<double> durations = ideal;
        durations[c.index] *= c.factor;
        EXPECT_EQ(IrFrameDecoder::decode(durations), std::nullopt)
            << "duration " << c.index << " x " << c.factor;
    }
}

TEST(IrFrameDecoderTest, SkipsAWakeUpPulseAndAcceptsATrailingGap) {
    std::vector<double> durations = PulseTrain(0x3AA, 12).durations();
    // One zero byte at 115 200 baud before the frame: 9 samples of infrared.
    durations.insert(durations.begin(), {78.0, 300.0});
    durations.push_back(50000.0);
    EXPECT_EQ(IrFrameDecoder::decode(durations), (DecodedIrCode{0x3AA, 12}));
}

TEST(IrFrameDecoderTest, IncompleteOrForeignBurstsAreNoFrame) {
    const double unit = 1e6 / 1200;
    const std::vector<double> frame = PulseTrain(0x8E, 8).durations();
    const std::vector<double> endsInBitSpace(frame.begin(), frame.end() - 1);
    const std::vector<std::vector<double>> bursts{
        {},
        {8 * unit},                          // a header alone
        {78.0},                              // a wake-up byte alone
        {unit, unit, unit},                  // no header
        {unit, 300.0, 8 * unit, unit, unit}, // a full-unit pulse before the header is no wake-up byte
        endsInBitSpace,                      // the last bit's pulse is missing
        {8 * unit, 2.5 * unit, unit},        // a space between the two bit lengths
    };
    for (std::size_t i = 0; i < bursts.size(); ++i) {
        EXPECT_EQ(IrFrameDecoder::decode(bursts[i]), std::nullopt) << "burst " << i;
    }
}

TEST(IrFrameDecoderTest, TimingSetsAreTellApartByTheHeader) {
    const PulseTrain shortUnits(0x155, 12, kShortUnitTiming);
    EXPECT_EQ(IrFrameDecoder::decode(shortUnits.durations()), (DecodedIrCode{0x155, 12}));
    EXPECT_EQ(IrFrameDecoder::decode(shortUnits.durations(), kRobosapienTiming), std::nullopt);
    EXPECT_EQ(IrFrameDecoder::decode(PulseTrain(0x155, 12).durations(), kShortUnitTiming), std::nullopt);
}

TEST(IrFrameDecoderTest, MoreThan32BitsAreNoFrame) {
    const PulseTrain tooLong(0xFFFFFFFF, 33, kShortUnitTiming);
    EXPECT_EQ(IrFrameDecoder::decode(tooLong.durations()), std::nullopt);
    EXPECT_EQ(IrFrameDecoder::decode(PulseTrain(0xFFFFFFFF, 32, kShortUnitTiming).durations()),
              (DecodedIrCode{0xFFFFFFFF, 32}));
}
