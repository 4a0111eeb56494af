/*
 * Checks that SerialIrLine turns bytes written to an emulated serial port back into infrared
 * bursts. Each test builds chunks at kBaud with chunkAt, appends them to a fresh line, and asks
 * for bursts() at a time far enough after the writes for the last burst to have closed. Results
 * are compared with the PulseTrain the bytes came from and with what IrFrameDecoder reads from
 * them. The cases cover whole robot frames, writes split while the line is busy, idle gaps that
 * separate bursts, the moment the last burst appears, and byte lengths set by c_cflag.
 */
#include "SerialIrLine.h"
#include "IrFrameDecoder.h"
#include "PulseTrain.h"

#include <gtest/gtest.h>

using namespace quillon::testbed;
using namespace std::chrono_literals;

namespace {

constexpr int kBaud = 115200;
// Taken once so every test shares one origin; chunk times are offsets from it, and asking at
// kStart + 1s is far past the 5000 us gap that closes the last burst.
const SerialIrLine::Clock::time_point kStart = SerialIrLine::Clock::now();

// Every chunk carries the line's own rate; the default CS8 without PARENB or CSTOPB gives ten bit
// slots per byte.
SerialChunk chunkAt(SerialIrLine::Clock::time_point time, std::vector<std::uint8_t> bytes,
                    tcflag_t cflag = CS8) {
    SerialChunk chunk;
    chunk.bytes = std::move(bytes);
    chunk.time = time;
    chunk.baud = kBaud;
    chunk.cflag = cflag;
    return chunk;
}

using CodeCase = DecodedIrCode;

class SerialIrLineFrames : public ::testing::TestWithParam<CodeCase> {};

} // namespace

TEST_P(SerialIrLineFrames, AFrameWrittenAsBytesComesBackAsItsPulseTrain) {
    const CodeCase c = GetParam();
    const PulseTrain train(c.code, c.bitCount);
    SerialIrLine line(kBaud);
    line.append(chunkAt(kStart, train.serialLineBytes(kBaud)));
    const std::vector<IrBurst> bursts = line.bursts(kStart + 1s);
    ASSERT_EQ(bursts.size(), 1u);
    EXPECT_EQ(bursts[0].start, kStart);
    // Byte framing and smoothing move each edge by a few samples.
    ASSERT_EQ(bursts[0].durations.size(), train.durations().size());
    for (std::size_t i = 0; i < train.durations().size(); ++i) {
        // One slot at 115200 baud is about 8.68 us, so each duration may be off by about 52 us.
        EXPECT_NEAR(bursts[0].durations[i], train.durations()[i], 6 * 1e6 / kBaud) << "duration " << i;
    }
    EXPECT_EQ(IrFrameDecoder::decode(bursts[0].durations), (DecodedIrCode{c.code, c.bitCount}));
}

// Codes from 8 to 30 bits, so frames of very different lengths go through the same byte framing.
INSTANTIATE_TEST_SUITE_P(RobotCodes, SerialIrLineFrames,
                         ::testing::Values(CodeCase{0x8E, 8}, CodeCase{0x3AA, 12}, CodeCase{0x2AAAAA, 22},
                                           CodeCase{0x3F0F0F0F, 30}));

TEST(SerialIrLineTest, ChunksWrittenWhileTheLineIsBusyFollowWithoutAPause) {
    const std::vector<std::uint8_t> bytes = PulseTrain(0x8E, 8).serialLineBytes(kBaud);
    SerialIrLine line(kBaud);
    // Three writes in quick succession: the UART sends them back to back.
    const std::size_t third = bytes.size() / 3;
    line.append(chunkAt(kStart, {bytes.begin(), bytes.begin() + third}));
    line.append(chunkAt(kStart + 100us, {bytes.begin() + third, bytes.begin() + 2 * third}));
    line.append(chunkAt(kStart + 200us, {bytes.begin() + 2 * third, bytes.end()}));
    const std::vector<IrBurst> bursts = line.bursts(kStart + 1s);
    ASSERT_EQ(bursts.size(), 1u);
    EXPECT_EQ(IrFrameDecoder::decode(bursts[0].durations), (DecodedIrCode{0x8E, 8}));
}

TEST(SerialIrLineTest, IdleLongerThanTheGapSeparatesBurstsAndAWakeUpByteIsNoFrame) {
    const std::vector<std::uint8_t> frame = PulseTrain(0x8E, 8).serialLineBytes(kBaud);
    SerialIrLine line(kBaud);
    line.append(chunkAt(kStart, {0x00}));
    // 20 ms and 200 ms are both far longer than the 5000 us gap, so each write starts its own
    // burst.
    line.append(chunkAt(kStart + 20ms, frame));
    line.append(chunkAt(kStart + 200ms, frame));
    const std::vector<IrBurst> bursts = line.bursts(kStart + 1s);
    ASSERT_EQ(bursts.size(), 3u);
    // The zero byte: start bit and eight data bits of infrared.
    ASSERT_EQ(bursts[0].durations.size(), 1u);
    // Nine slots at 115200 baud: 9 * 1e6 / 115200 = 78.125 us.
    EXPECT_NEAR(bursts[0].durations[0], 9 * 1e6 / kBaud, 1e-6);
    EXPECT_EQ(IrFrameDecoder::decode(bursts[0].durations), std::nullopt);
    EXPECT_EQ(bursts[1].start, kStart + 20ms);
    EXPECT_EQ(bursts[2].start, kStart + 200ms);
    EXPECT_EQ(IrFrameDecoder::decode(bursts[2].durations), (DecodedIrCode{0x8E, 8}));
}

TEST(SerialIrLineTest, TheLastBurstCountsOnceTheLineHasBeenIdleForTheGap) {
    const std::vector<std::uint8_t> bytes = PulseTrain(0x8E, 8).serialLineBytes(kBaud, 4);
    SerialIrLine line(kBaud);
    line.append(chunkAt(kStart, bytes));
    // Ten slots per 8N1 byte, so this is how long the whole write takes to go out.
    const auto lineTime = std::chrono::duration_cast<SerialIrLine::Clock::duration>(
        std::chrono::duration<double>(bytes.size() * 10.0 / kBaud));
    EXPECT_TRUE(line.bursts(kStart).empty());
    // Only 4 ms of idle so far, less than the 5000 us gap, so the burst is still withheld; at 6 ms
    // it counts.
    EXPECT_TRUE(line.bursts(kStart + lineTime + 4ms).empty());
    const std::vector<IrBurst> bursts = line.bursts(kStart + lineTime + 6ms);
    ASSERT_EQ(bursts.size(), 1u);
    // The infrared started after the four idle bytes.
    const double startedAfter = std::chrono::duration<double, std::micro>(bursts[0].start - kStart).count();
    // Four idle bytes of ten slots each: 40 * 1e6 / 115200, about 347.2 us.
    EXPECT_NEAR(startedAfter, 40 * 1e6 / kBaud, 1.0);
}

TEST(SerialIrLineTest, TheCharacterFormatSetsHowLongEachByteLasts) {
    struct Case {
        tcflag_t cflag;
        int slots;
    };
    // With 0x00 bytes every off stretch is at most three slots (one or two stop bits, plus an odd
    // parity bit of 1), which smoothing removes, so 100 bytes form one pulse. Its length gives the
    // slots per byte, e.g. CS7 is 1 + 7 + 1 = 9 and odd parity with two stop bits is 1 + 8 + 1 + 2
    // = 12.
    for (const Case c : {Case{CS8, 10}, Case{CS8 | CSTOPB, 11}, Case{CS8 | PARENB, 11},
                         Case{CS8 | PARENB | PARODD | CSTOPB, 12}, Case{CS7, 9}, Case{CS5, 7}}) {
        SerialIrLine line(kBaud);
        line.append(chunkAt(kStart, std::vector<std::uint8_t>(100, 0x00), c.cflag));
        const std::vector<IrBurst> bursts = line.bursts(kStart + 1s);
        ASSERT_EQ(bursts.size(), 1u) << "cflag " << c.cflag;
        ASSERT_EQ(bursts[0].durations.size(), 1u) << "cflag " << c.cflag;
        EXPECT_NEAR(bursts[0].durations[0], 100.0 * c.slots * 1e6 / kBaud, 1e-6) << "cflag " << c.cflag;
    }
}
