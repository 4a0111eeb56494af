#include "LegoSampleEncoder.h"
#include "QuillonError.h"
#include "RobotIrFrame.h"

#include <gtest/gtest.h>

using namespace quillon;

TEST(LegoSampleEncoderTest, SampleCountsFollowTheTimingSets) {
    struct Case {
        uint32_t code;
        int64_t samples;
    };
    for (const Case& c : std::vector<Case>{
             {5, 96 * 8 + 96 * (4 * 2 + 1 * 6) + 96 * 8},
             {0x8E, 96 * 8 + 96 * (4 * 4 + 1 * 4) + 96 * 8},
             {0x3AA, 96 * 8 + 96 * (4 * 6 + 1 * 6) + 96 * 12},
             // 22 bits of 64-sample units from 1000 hex up to 400000 hex, 30 bits above.
             {0x1234, 64 * 5 + 64 * (2 * 5 + 1 * 17) + 64 * 22},
             // Its one set bit lies above the 22 bits this set sends.
             {0x400000, 64 * 5 + 64 * (2 * 0 + 1 * 22) + 64 * 22},
             {0x400001, 64 * 5 + 64 * (2 * 2 + 1 * 28) + 64 * 30},
         }) {
        TLegoSampleEncoder encoder;
        encoder.sapienSend(c.code);
        EXPECT_EQ(encoder.samplesAppended(), c.samples) << c.code;
    }
}

TEST(LegoSampleEncoderTest, TheDrawnWaveformIsTheRobotFrame) {
    for (const TRobotIrCode code :
         {TRobotIrCode{0x80, 8}, TRobotIrCode{0x8E, 8}, TRobotIrCode{0xD4, 8}, TRobotIrCode{0x3AA, 12},
          TRobotIrCode{0x18E, 12}, TRobotIrCode{0x4A9, 12}}) {
        TLegoSampleEncoder encoder;
        encoder.sapienSend(code.code);
        const std::vector<uint8_t> bytes = encoder.bytes();
        // The frame must fit one write of the driver's 1024-byte queue.
        EXPECT_LT(bytes.size(), 1024u);
        EXPECT_EQ(decodeRobotFrame(TLegoSampleEncoder::waveformMicroseconds(bytes)), code) << code.code;
    }
}

TEST(LegoSampleEncoderTest, FirstSampleOfAByteIsItsLowBitAndStartedFramesAreCompleted) {
    TLegoSampleEncoder encoder;
    encoder.appendBits(1, 15); // a whole frame of "off", then four samples of the next
    encoder.appendBits(0, 3);  // completes that frame with "on"
    EXPECT_EQ(encoder.bytes(), (std::vector<uint8_t>{0xFF, 0x0F}));
}

TEST(LegoSampleEncoderTest, OverflowingTheBufferIsARangeError) {
    TLegoSampleEncoder encoder;
    EXPECT_THROW(encoder.appendBits(0, 10 * 1024 + 20), ERangeError);
}
