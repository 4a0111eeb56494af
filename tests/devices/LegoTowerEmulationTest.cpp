/*
 * Tests the emulated Lego infrared tower through a serial client on its node. RTS powers the tower
 * and is looped back to CTS. At 1200 baud a powered tower echoes what it receives, and at 115200
 * baud it turns bytes written as serial-line infrared into timed robot frames. Each test creates
 * its tower on its own node before the client opens it.
 */
#include "EmulatedLegoTower.h"
#include "PulseTrain.h"
#include "SerialTestClient.h"

#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <thread>

using namespace quillon::testbed;
using namespace std::chrono_literals;

namespace {

using CodeCase = DecodedIrCode;

// Each case gives a code and bit count, and PulseTrain picks the timing from the bit count: 8 and
// 12 bits use the robot timing, 22 and 30 the short-unit timing.
class LegoTowerFrames : public ::testing::TestWithParam<CodeCase> {};

} // namespace

TEST(LegoTowerEmulationTest, LoopsRtsBackToCts) {
    EmulatedLegoTower tower("/dev/ttyS2");
    SerialTestClient client("/dev/ttyS2");
    ASSERT_TRUE(client.isOpen()) << "errno " << client.openError();
    // Opening raises RTS, so the tower is powered at once.
    EXPECT_EQ(client.modemLines() & (TIOCM_RTS | TIOCM_CTS), TIOCM_RTS | TIOCM_CTS);
    // Dropping RTS cuts the power, and CTS falls with it.
    ASSERT_TRUE(client.setModemLines(TIOCM_RTS, false));
    EXPECT_EQ(client.modemLines() & (TIOCM_RTS | TIOCM_CTS), 0);
    // Raising DTR alone does not bring CTS back, because only RTS feeds it.
    ASSERT_TRUE(client.setModemLines(TIOCM_DTR, true));
    EXPECT_EQ(client.modemLines() & TIOCM_CTS, 0);
    ASSERT_TRUE(client.setModemLines(TIOCM_RTS, true));
    EXPECT_EQ(client.modemLines() & (TIOCM_RTS | TIOCM_CTS), TIOCM_RTS | TIOCM_CTS);
    // assignModemLines sets every line at once, so 0 clears RTS and the looped-back CTS together.
    ASSERT_TRUE(client.assignModemLines(0));
    EXPECT_EQ(client.modemLines(), 0);
}

TEST(LegoTowerEmulationTest, EchoesWhatIsWrittenAt1200BaudWhilePowered) {
    EmulatedLegoTower tower; // /dev/ttyUSB0
    SerialTestClient client("/dev/ttyUSB0");
    ASSERT_TRUE(client.isOpen());
    // Only 1200 baud echoes, and the later checks show that both an unpowered tower and one at
    // 2400 baud return nothing.
    ASSERT_TRUE(client.setRaw(B1200));
    ASSERT_TRUE(client.write({0x55, 0xAA}));
    EXPECT_EQ(client.read(2, 1s), (std::vector<std::uint8_t>{0x55, 0xAA}));

    ASSERT_TRUE(client.setModemLines(TIOCM_RTS, false));
    ASSERT_TRUE(client.write({0x55, 0xAA}));
    EXPECT_TRUE(client.read(2, 100ms).empty());

    ASSERT_TRUE(client.setModemLines(TIOCM_RTS, true));
    ASSERT_TRUE(client.setRaw(B2400));
    ASSERT_TRUE(client.write({0x55, 0xAA}));
    EXPECT_TRUE(client.read(2, 100ms).empty());
    // None of the bytes written at 1200 or 2400 baud were taken as a frame.
    EXPECT_TRUE(tower.frames().empty());
}

TEST_P(LegoTowerFrames, DecodesFramesWrittenAt115200Baud) {
    const CodeCase c = GetParam();
    EmulatedLegoTower tower("/dev/ttyUSB3");
    SerialTestClient client("/dev/ttyUSB3");
    ASSERT_TRUE(client.isOpen());
    ASSERT_TRUE(client.setRaw(B115200));
    // Taken before the wake-up byte, so the frame's time can be checked against the 10 ms pause
    // below.
    const auto before = EmulatedLegoTower::Clock::now();
    // The wake-up byte, a pause, then the frame after a few idle bytes.
    ASSERT_TRUE(client.write({0x00}));
    // The pause keeps the wake-up byte and the frame apart as two bursts, which the last check
    // counts.
    std::this_thread::sleep_for(10ms);
    // Eight idle bytes of 10 slots at 115200 baud put about 0.69 ms of darkness before the header.
    ASSERT_TRUE(client.write(PulseTrain(c.code, c.bitCount).serialLineBytes(115200, 8)));
    ASSERT_TRUE(tower.waitForFrames(1, 2s));
    const std::vector<ReceivedFrame> frames = tower.frames();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].code, c.code);
    EXPECT_EQ(frames[0].bitCount, c.bitCount);
    EXPECT_GT(frames[0].time, before + 10ms);
    // Two bursts on the air: the wake-up byte and the frame.
    EXPECT_EQ(tower.bursts().size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(RobotCodes, LegoTowerFrames,
                         ::testing::Values(CodeCase{0x8E, 8}, CodeCase{0x3AA, 12}, CodeCase{0x1D1, 12},
                                           CodeCase{0x2C5A5A, 22}, CodeCase{0x2AAAAAAA, 30}));

TEST(LegoTowerEmulationTest, FramesWrittenInPiecesAndAfterPausesAreTold) {
    EmulatedLegoTower tower("/dev/ttyS7");
    SerialTestClient client("/dev/ttyS7");
    ASSERT_TRUE(client.isOpen());
    ASSERT_TRUE(client.setRaw(B115200));
    const std::vector<std::uint8_t> stop = PulseTrain(0x8E, 8).serialLineBytes(115200, 2);
    const std::vector<std::uint8_t> walk = PulseTrain(0x86, 8).serialLineBytes(115200, 2);
    // One frame in pieces, as a sender with a small buffer would write it; the first piece keeps
    // the line busy for 22 ms, so a slow test thread does not starve it.
    ASSERT_TRUE(client.write({stop.begin(), stop.begin() + 256}));
    // The rest goes out in 64-byte pieces. Each piece must arrive while the earlier bytes are
    // still on the line, or the pause would split the frame.
    for (std::size_t first = 256; first < stop.size(); first += 64) {
        const std::size_t end = std::min(first + 64, stop.size());
        ASSERT_TRUE(client.write({stop.begin() + static_cast<std::ptrdiff_t>(first),
                                  stop.begin() + static_cast<std::ptrdiff_t>(end)}));
    }
    // The 60 ms pause is the lower bound checked on the gap between the two frame times.
    std::this_thread::sleep_for(60ms);
    ASSERT_TRUE(client.write(walk));
    ASSERT_TRUE(tower.waitForFrames(2, 2s));
    const std::vector<ReceivedFrame> frames = tower.frames();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].code, 0x8Eu);
    EXPECT_EQ(frames[1].code, 0x86u);
    EXPECT_GE(frames[1].time - frames[0].time, 60ms);
}

TEST(LegoTowerEmulationTest, SendsNothingWithoutPower) {
    EmulatedLegoTower tower("/dev/ttyUSB1");
    SerialTestClient client("/dev/ttyUSB1");
    ASSERT_TRUE(client.isOpen());
    ASSERT_TRUE(client.setRaw(B115200));
    // Power is dropped before writing, so the bytes still reach the tower but must not become a
    // frame.
    ASSERT_TRUE(client.setModemLines(TIOCM_RTS, false));
    ASSERT_TRUE(client.write(PulseTrain(0x8E, 8).serialLineBytes(115200, 2)));
    EXPECT_FALSE(tower.waitForFrames(1, 100ms));
    // The single write is still recorded as one chunk even though no frame comes of it.
    EXPECT_EQ(tower.chunks().size(), 1u);
}
