/*
 * Checks the emulated USB-UIRT as a driver talks to it over /dev/ttyUSB0. The fixture creates the
 * emulation before the client, opens the node at 38400 baud with hardware flow control, and ask()
 * writes a command and collects the reply. Every command ends in a checksum byte that brings the
 * byte sum to 0 mod 256. dotxRaw wraps timing data in a 0x36 command. The tests cover version and
 * mode commands, decoding of a sent robot frame, status bytes for malformed, incomplete or
 * timed-out commands, the end-of-frame report, injected faults and the sysfs identity.
 */
#include "EmulatedUsbUirt.h"
#include "SerialTestClient.h"

#include <climits>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <thread>

using namespace quillon::testbed;
using namespace std::chrono_literals;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Robosapien V1 "stop" ($8E) at carrier byte 0x40: header 261 periods, spaces 130 or 33, pulses 33.
const Bytes kStopData{0x81, 0x05, 0x80, 0x82, 0x21, 0x21, 0x21, 0x21, 0x21, 0x21, 0x21,
                      0x80, 0x82, 0x21, 0x80, 0x82, 0x21, 0x80, 0x82, 0x21, 0x21, 0x21};

// The appended byte makes the sum 0 mod 256, e.g. {0x23} gets 0xDD, since 0x23 + 0xDD = 0x100.
Bytes withChecksum(Bytes bytes) {
    unsigned sum = 0;
    for (const std::uint8_t byte : bytes) {
        sum += byte;
    }
    bytes.push_back(static_cast<std::uint8_t>((0x100 - (sum & 0xFF)) & 0xFF));
    return bytes;
}

Bytes dotxRaw(const Bytes& data, std::uint8_t carrier = 0x40) {
    // Length byte 6 + n and n again before the data; for the 22 bytes of kStopData that is 28 and
    // 22, and the full command is 30 bytes.
    Bytes command{0x36, static_cast<std::uint8_t>(6 + data.size()), carrier, 0x01, 0x00,
                  0x00, static_cast<std::uint8_t>(data.size())};
    command.insert(command.end(), data.begin(), data.end());
    return withChecksum(command);
}

class UsbUirtEmulationTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(client.isOpen()) << "errno " << client.openError();
        // The client must be open here: it was opened in its member initializer, after uirt was
        // constructed.
        ASSERT_TRUE(client.setRaw(B38400, CRTSCTS));
    }

    // What arrives within `timeout`, up to `replySize` bytes.
    Bytes ask(const Bytes& command, std::size_t replySize, std::chrono::milliseconds timeout = 1s) {
        EXPECT_TRUE(client.write(command));
        return client.read(replySize, timeout);
    }

    // Declared before the client, so the emulated node exists when the client opens it, and the
    // client closes before the node goes away.
    EmulatedUsbUirt uirt;
    SerialTestClient client{"/dev/ttyUSB0"};
};

} // namespace

TEST_F(UsbUirtEmulationTest, AnswersVersionAndModeCommands) {
    // The version reply carries its own checksum: the first seven bytes sum to 0x31, and 0x31 +
    // 0xCF = 0x100.
    EXPECT_EQ(ask({0x23, 0xDD}, 8), (Bytes{0x09, 0x05, 0x01, 0x01, 0x1A, 0x03, 0x04, 0xCF}));
    EXPECT_FALSE(uirt.rawMode());
    EXPECT_EQ(ask({0x21, 0xDF}, 1), Bytes{0x21});
    EXPECT_TRUE(uirt.rawMode());
    // 0x20 leaves raw mode but is answered with 0x21 as well.
    EXPECT_EQ(ask({0x20, 0xE0}, 1), Bytes{0x21});
    EXPECT_FALSE(uirt.rawMode());
    // Only the opcode of each command is recorded.
    EXPECT_EQ(uirt.commands(), (Bytes{0x23, 0x21, 0x20}));
    EXPECT_EQ(uirt.baudRate(), 38400);
}

TEST_F(UsbUirtEmulationTest, DecodesTheRobotFrameOfADotxRawCommand) {
    const auto before = EmulatedUsbUirt::Clock::now();
    EXPECT_EQ(ask(dotxRaw(kStopData), 1), Bytes{0x20});
    // The reply comes as soon as the command is accepted, but the frame is decoded later, so the
    // test waits for it.
    ASSERT_TRUE(uirt.waitForFrames(1, 1s));
    const std::vector<ReceivedFrame> frames = uirt.frames();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].code, 0x8Eu);
    EXPECT_EQ(frames[0].bitCount, 8);
    EXPECT_GE(frames[0].time, before);

    const std::vector<UirtTransmission> sent = uirt.transmissions();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].carrier, 0x40);
    EXPECT_EQ(sent[0].repeat, 1);
    EXPECT_EQ(sent[0].gap, 0);
    ASSERT_EQ(sent[0].periods.size(), 17u);
    EXPECT_EQ(sent[0].periods[0], 261);
    EXPECT_EQ(sent[0].periods[1], 130);
    EXPECT_EQ(sent[0].periods[2], 33);
    // 261 periods of 0.4 us x 64.
    EXPECT_NEAR(sent[0].durations[0], 261 * 25.6, 1e-9);
}

TEST_F(UsbUirtEmulationTest, RejectsMalformedCommandsWithTheirStatus) {
    // Inverting the checksum byte breaks the sum, so the command gets status 0x80.
    Bytes badChecksum = dotxRaw(kStopData);
    badChecksum.back() ^= 0xFF;
    Bytes badLength = dotxRaw(kStopData);
    badLength[6] = 5; // nbytes disagrees with len
    // The checksum is computed again after the length byte is changed, so only the disagreement
    // between the two lengths is wrong and the reply is 0x82.
    badLength = withChecksum(Bytes(badLength.begin(), badLength.end() - 1));
    struct Case {
        const char* what;
        Bytes command;
        std::uint8_t status;
    };
    for (const Case& c :
         {Case{"checksum", badChecksum, 0x80}, Case{"GETVERSION checksum", {0x23, 0xDC}, 0x80},
          Case{"length", badLength, 0x82}, Case{"unknown command", {0x55, 0xAB}, 0x82}}) {
        EXPECT_EQ(ask(c.command, 1), Bytes{c.status}) << c.what;
    }
    // No rejected command sends or decodes anything.
    EXPECT_TRUE(uirt.transmissions().empty());
    EXPECT_TRUE(uirt.frames().empty());
    // The device is still fine afterwards.
    EXPECT_EQ(ask(dotxRaw(kStopData), 1), Bytes{0x20});
}

TEST_F(UsbUirtEmulationTest, ACommandLeftIncompleteTimesOut) {
    const Bytes command = dotxRaw(kStopData);
    ASSERT_TRUE(client.write(Bytes(command.begin(), command.begin() + 10)));
    // Only 10 of the 30 bytes arrive; once the inter-byte timeout passes, the partial command is
    // dropped with status 0x81, which is still waiting when the next command's 0x21 comes in.
    std::this_thread::sleep_for(EmulatedUsbUirt::kInterByteTimeout + 50ms);
    EXPECT_EQ(ask({0x21, 0xDF}, 2), (Bytes{0x81, 0x21}));
}

TEST_F(UsbUirtEmulationTest, ReportsTheEndOfAFrameWhenAsked) {
    uirt.setReportsDone(true);
    // With the end report on, 0x21 follows the 0x20 once the frame has been sent.
    EXPECT_EQ(ask(dotxRaw(kStopData), 2), (Bytes{0x20, 0x21}));
}

TEST_F(UsbUirtEmulationTest, FaultsChangeTheVersionReply) {
    uirt.setFault(UirtFault::PredecessorReply);
    // Only three bytes come, so read() waits the full 200 ms; the short timeout keeps the test
    // quick.
    EXPECT_EQ(ask({0x23, 0xDD}, 8, 200ms), (Bytes{0x02, 0x01, 0xFD}));
    uirt.setFault(UirtFault::BadVersionChecksum);
    const Bytes garbled = ask({0x23, 0xDD}, 8);
    ASSERT_EQ(garbled.size(), 8u);
    unsigned sum = 0;
    for (const std::uint8_t byte : garbled) {
        sum += byte;
    }
    // Eight bytes arrive, but their sum no longer comes to 0 mod 256.
    EXPECT_NE(sum % 256, 0u);
    uirt.setFault(UirtFault::Silent);
    // With the Silent fault neither command is answered at all.
    EXPECT_TRUE(ask({0x23, 0xDD}, 8, 200ms).empty());
    EXPECT_TRUE(ask(dotxRaw(kStopData), 1, 200ms).empty());
}

TEST_F(UsbUirtEmulationTest, SysfsShowsAnFtdiDeviceWithTheTransceiversId) {
    char port[PATH_MAX];
    ASSERT_NE(::realpath("/sys/class/tty/ttyUSB0/device", port), nullptr);
    // port -> interface -> USB device
    std::string device = port;
    device = device.substr(0, device.rfind('/'));
    device = device.substr(0, device.rfind('/'));
    EXPECT_EQ(sysfsAttribute(device + "/idVendor"), "0403");
    EXPECT_EQ(sysfsAttribute(device + "/idProduct"), "f850");
    EXPECT_EQ(sysfsAttribute(device + "/product"), "USB-UIRT");
}
