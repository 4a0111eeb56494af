// libuuirtdrv.so through its exported functions, loaded by path as the program loads it, against
// an emulated USB-UIRT that the library finds through sysfs and drives with the real termios calls.
#include "DeviceTestbed.h"
#include "EmptySerialPort.h"
#include "EmulatedUsbUirt.h"
#include "FailingAllocations.h"
#include "PulseTrain.h"
#include "UuirtLibrary.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <gtest/gtest.h>
#include <thread>

using namespace quillon::testbed;
using namespace std::chrono_literals;

namespace {

using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

// Robosapien V1 "stop" ($8E) followed by a 50 ms gap, in Pronto hex at 39.1 kHz.
const std::string kStopOnce = "0000 006A 0009 0000 0105 0082 0021 0021 0021 0021 0021 0021 0021 0082 "
                              "0021 0082 0021 0082 0021 0021 0021 07A3";

// A Pronto frequency word w stands for a carrier period of w / kProntoClockHz seconds: 0x006A
// (106) gives about 25.57 µs, or 39.1 kHz, and 0x001B (27) about 6.51 µs, or 153.5 kHz.
constexpr double kProntoClockHz = 4145146.0;

// The robot frame in carrier cycles of the Pronto frequency word, the gap as the last off-time.
std::vector<int> robotCycles(std::uint32_t code, int bitCount, int frequencyWord, double gapMs) {
    // Carrier period in microseconds for this frequency word; every duration below is divided by
    // it.
    const double cycle = frequencyWord * 1e6 / kProntoClockHz;
    const PulseTrain train(code, bitCount);
    std::vector<int> cycles;
    for (const double microseconds : train.durations()) {
        // Each pulse or space is rounded to the nearest whole cycle, so it can be off by up to
        // half a cycle.
        cycles.push_back(static_cast<int>(std::lround(microseconds / cycle)));
    }
    // With a 50 ms gap at 0x006A, 50000 / 25.57 ≈ 1955.3 rounds to 1955, which prints as 07A3.
    cycles.push_back(static_cast<int>(std::lround(gapMs * 1000 / cycle)));
    return cycles;
}

// Writes learned-format Pronto text: a zero word, the frequency word, the once and repeat pair
// counts, then all once values and all repeat values, each as four upper-case hex digits and a
// space.
std::string prontoText(int frequencyWord, const std::vector<int>& once, const std::vector<int>& repeat) {
    std::string text;
    const auto word = [&](int value) {
        char digits[6];
        std::snprintf(digits, sizeof digits, "%04X ", value);
        text += digits;
    };
    word(0);
    word(frequencyWord);
    // Pair counts are half the value counts, so callers pass on- and off-times in pairs;
    // robotCycles for 8 bits yields 18 values, announced as 0009.
    word(static_cast<int>(once.size() / 2));
    word(static_cast<int>(repeat.size() / 2));
    for (const int value : once) {
        word(value);
    }
    for (const int value : repeat) {
        word(value);
    }
    // The four header words are always written, so there is always a trailing space to drop.
    text.pop_back();
    return text;
}

// The frame as the repeat sequence, which every repeat sends whole.
std::string repeatedCode(std::uint32_t code, int bitCount, double gapMs = 50) {
    // Always at 0x006A, with an empty once part, so the header announces zero once pairs.
    return prontoText(0x006A, {}, robotCycles(code, bitCount, 0x006A, gapMs));
}

// Frame and gap on the air.
Clock::duration frameDuration(std::uint32_t code, int bitCount, double gapMs = 50) {
    // The double microsecond total is truncated to the steady clock's tick; the tests use this as
    // the least spacing between consecutive frames and as the unit of their waits.
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double, std::micro>(
        PulseTrain(code, bitCount).totalMicroseconds() + gapMs * 1000));
}

std::vector<std::uint32_t> codesOf(const std::vector<ReceivedFrame>& frames) {
    std::vector<std::uint32_t> codes;
    for (const ReceivedFrame& frame : frames) {
        codes.push_back(frame.code);
    }
    return codes;
}

class UuirtDriverTest : public ::testing::Test {
protected:
    // Loaded from the UUIRTDRV_LIBRARY path once per test; the constructor throws when the library
    // or one of its functions is missing, which fails the test.
    UuirtLibrary uuirt{UUIRTDRV_LIBRARY};
};

// An open session on an emulated transceiver. The device is declared first so it outlives the
// session.
class UuirtDriverSessionTest : public UuirtDriverTest {
protected:
    // Base members are built before derived ones, so the library and the emulated device both
    // exist before the session opens here; a failed open ends the test before its body runs.
    void SetUp() override {
        handle = uuirt.open();
        ASSERT_NE(handle, INVALID_HANDLE_VALUE) << "errno " << std::hex << errno;
    }

    // Tests that close the handle themselves reset it to INVALID_HANDLE_VALUE, so it is closed
    // only once.
    void TearDown() override {
        if (handle != INVALID_HANDLE_VALUE) {
            EXPECT_NE(uuirt.close(handle), 0);
        }
    }

    // Format 0 is the only format the tests expect to be accepted; the remaining arguments are
    // zero or null.
    int transmit(const std::string& code, int repeatCount, int format = 0) {
        return uuirt.transmitIR(handle, code.c_str(), format, repeatCount, 0, nullptr, nullptr, nullptr);
    }

    EmulatedUsbUirt device;
    HUUHANDLE handle = INVALID_HANDLE_VALUE;
};

} // namespace

// Checks the helpers against the literal vector, so the tests that build codes with robotCycles
// and prontoText rest on a text that is pinned down.
TEST(UuirtDriverProntoVectorTest, TheRobosapienStopVectorIsTheFrameOf8E) {
    // Header 8 units (261 cycles), 1 = space 130 cycles, 0 = space 33, pulses 33, then a 50 ms gap.
    EXPECT_EQ(prontoText(0x006A, robotCycles(0x8E, 8, 0x006A, 50), {}), kStopOnce);
}

// Both calls work without a session; the interface number must match exactly, while the build
// number only has a floor.
TEST_F(UuirtDriverTest, ReportsItsInterfaceVersionAndBuildNumber) {
    unsigned info = 0;
    unsigned version = 0;
    ASSERT_NE(uuirt.getDrvInfo(&info), 0);
    ASSERT_NE(uuirt.getDrvVersion(&version), 0);
    EXPECT_EQ(info, 0x0100u);
    EXPECT_GE(version, 2610u);
}

// Three serial devices are present, yet only /dev/ttyUSB2 receives bytes, so the library does not
// simply take the first port or any adapter that has a USB identity.
TEST_F(UuirtDriverTest, OpenFindsTheTransceiverThroughSysfsAmongOtherSerialAdapters) {
    EmptySerialPort adapter("/dev/ttyUSB0");
    EmptySerialPort otherFtdi("/dev/ttyUSB1",
                              UsbIdentity{"0403", "6001", "FTDI", "FT232R USB UART", "ftdi_sio"});
    EmulatedUsbUirt device("/dev/ttyUSB2");
    const HUUHANDLE handle = uuirt.open();
    ASSERT_NE(handle, INVALID_HANDLE_VALUE) << "errno " << std::hex << errno;

    EXPECT_EQ(device.commands(), (Bytes{0x23, 0x21})); // GETVERSION, SETMODERAW
    EXPECT_TRUE(device.rawMode());
    EXPECT_TRUE(adapter.chunks().empty());
    EXPECT_TRUE(otherFtdi.chunks().empty());
    const termios line = device.lineSettings();
    EXPECT_EQ(device.baudRate(), 38400);
    // The line must be 38400 baud, eight data bits, no parity, one stop bit and RTS/CTS flow
    // control, with canonical input, echo and output processing off, so bytes pass unchanged.
    EXPECT_EQ(line.c_cflag & (CSIZE | PARENB | CSTOPB | CRTSCTS), static_cast<tcflag_t>(CS8 | CRTSCTS));
    EXPECT_EQ(line.c_lflag & (ICANON | ECHO), 0u);
    EXPECT_EQ(line.c_oflag & OPOST, 0u);

    UUINFO info{};
    ASSERT_NE(uuirt.getUUIRTInfo(handle, &info), 0);
    EXPECT_EQ(info.fwVersion, 0x0905u);
    EXPECT_EQ(info.protVersion, 0x0101u);
    EXPECT_EQ(info.fwDateDay, 26);
    EXPECT_EQ(info.fwDateMonth, 3);
    EXPECT_EQ(info.fwDateYear, 4);
    EXPECT_NE(uuirt.close(handle), 0);
}

// Each case leaves open failing with its own errno: no device, no answer, a version reply with a
// bad checksum, or a predecessor's reply.
TEST_F(UuirtDriverTest, OpenTellsWhyThereIsNoTransceiverToUse) {
    struct Case {
        const char* what;
        std::optional<UirtFault> device;
        int error;
    };
    for (const Case& c : {Case{"no device", std::nullopt, UUIRTDRV_ERR_NO_DEVICE},
                          Case{"silent device", UirtFault::Silent, UUIRTDRV_ERR_NO_RESP},
                          Case{"bad version checksum", UirtFault::BadVersionChecksum, UUIRTDRV_ERR_NO_RESP},
                          Case{"predecessor", UirtFault::PredecessorReply, UUIRTDRV_ERR_VERSION}}) {
        // Each case on a fresh test bed, with an unrelated adapter present.
        const std::shared_ptr<DeviceTestbed> testbed = DeviceTestbed::shared();
        EmptySerialPort adapter("/dev/ttyUSB0");
        std::optional<EmulatedUsbUirt> device;
        if (c.device) {
            device.emplace("/dev/ttyUSB1", *c.device);
        }
        // errno is cleared before open and copied right after it, so the value checked is the one
        // open set, and no later assertion can change it.
        errno = 0;
        const HUUHANDLE handle = uuirt.open();
        const int error = errno;
        EXPECT_EQ(handle, INVALID_HANDLE_VALUE) << c.what;
        EXPECT_EQ(error, c.error) << c.what;
        // Reached only if open succeeds against the case, so the handle does not outlive its case.
        if (handle != INVALID_HANDLE_VALUE) {
            uuirt.close(handle);
        }
    }
}

// One send must produce exactly one raw command with the bytes below, and the emulation must
// decode it back to the 8-bit code 0x8E.
TEST_F(UuirtDriverSessionTest, TheStopVectorGoesOutAsTheDocumentedDotxRawCommand) {
    ASSERT_NE(transmit(kStopOnce, 1), 0);
    const std::vector<UirtTransmission> sent = device.transmissions();
    ASSERT_EQ(sent.size(), 1u);
    // 36 len carrier repeat gap gap nbytes, data (261 = 81 05, 130 = 80 82, 33 = 21), checksum.
    const Bytes expected{0x36, 0x1C, 0x40, 0x01, 0x00, 0x00, 0x16, 0x81, 0x05, 0x80,
                         0x82, 0x21, 0x21, 0x21, 0x21, 0x21, 0x21, 0x21, 0x80, 0x82,
                         0x21, 0x80, 0x82, 0x21, 0x80, 0x82, 0x21, 0x21, 0x21, 0x3D};
    EXPECT_EQ(sent[0].command, expected);
    ASSERT_TRUE(device.waitForFrames(1, 1s));
    EXPECT_EQ(device.frames()[0].code, 0x8Eu);
    EXPECT_EQ(device.frames()[0].bitCount, 8);
}

// Every case shares the session and is checked three ways: the decoded code and bit count, the
// carrier byte the driver chose, and the on-air durations against the robot's unit within the
// case's tolerance.
TEST_F(UuirtDriverSessionTest, RobotCodesArriveAsTheirFrames) {
    struct Case {
        const char* what;
        std::string pronto;
        std::uint32_t code;
        int bitCount;
        std::uint8_t carrier;
        double tolerance;
    };
    // At 39.1 kHz whole Pronto cycles are up to 1.5 % off the robot's unit. At 153.5 kHz even a
    // one-unit pulse is 128 cycles and takes two bytes, and the device's carrier period
    // (16 x 0.4 us) is 1.8 % shorter than Pronto's, so the driver must rescale.
    for (const Case& c : {Case{"Robosapien V1 stop", kStopOnce, 0x8E, 8, 0x40, 0.02},
                          Case{"Robosapien V2 stop", repeatedCode(0x3AA, 12), 0x3AA, 12, 0x40, 0.02},
                          Case{"Roboraptor bite", repeatedCode(0x1D1, 12), 0x1D1, 12, 0x40, 0.02},
                          Case{"two-byte durations", prontoText(0x001B, robotCycles(0x8E, 8, 0x001B, 20), {}),
                               0x8E, 8, 0x10, 0.005}}) {
        // Frames pile up across cases, so each case waits for one more than before and reads the
        // last one.
        const std::size_t before = device.frames().size();
        ASSERT_NE(transmit(c.pronto, 1), 0) << c.what << " errno " << errno;
        ASSERT_TRUE(device.waitForFrames(before + 1, 1s)) << c.what;
        const ReceivedFrame frame = device.frames().back();
        EXPECT_EQ(frame.code, c.code) << c.what;
        EXPECT_EQ(frame.bitCount, c.bitCount) << c.what;
        const UirtTransmission sent = device.transmissions().back();
        EXPECT_EQ(sent.carrier, c.carrier) << c.what;
        EXPECT_TRUE(PulseTrain(c.code, c.bitCount).matches(sent.durations, c.tolerance)) << c.what;
    }
}

// The count is the total number of frames sent: with both sequences, count 3 sends the once part
// one time and the repeat part twice; a lone repeat part goes out count times, a lone once part a
// single time, and count 0 still sends once.
TEST_F(UuirtDriverSessionTest, RepeatCountSendsTheOnceSequenceThenTheRepeatSequence) {
    struct Case {
        const char* what;
        std::string pronto;
        int repeatCount;
        std::vector<std::uint32_t> frames;
    };
    const std::vector<int> stop = robotCycles(0x8E, 8, 0x006A, 50);
    const std::vector<int> walk = robotCycles(0x86, 8, 0x006A, 50);
    for (const Case& c : {Case{"repeat sequence only", prontoText(0x006A, {}, stop), 3, {0x8E, 0x8E, 0x8E}},
                          Case{"once sequence only", prontoText(0x006A, stop, {}), 3, {0x8E}},
                          Case{"both", prontoText(0x006A, walk, stop), 3, {0x86, 0x8E, 0x8E}},
                          Case{"count 0 sends once", prontoText(0x006A, {}, stop), 0, {0x8E}}}) {
        const std::size_t before = device.frames().size();
        ASSERT_NE(transmit(c.pronto, c.repeatCount), 0) << c.what;
        ASSERT_TRUE(device.waitForFrames(before + c.frames.size(), 2s)) << c.what;
        // Long enough for one more repeat, had there been one.
        std::this_thread::sleep_for(3 * frameDuration(0x8E, 8) / 2);
        const std::vector<ReceivedFrame> all = device.frames();
        const std::vector<ReceivedFrame> frames(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
        EXPECT_EQ(codesOf(frames), c.frames) << c.what;
        // Consecutive frames must be at least a whole frame and its gap apart, so repeats never
        // come faster than their gap allows.
        for (std::size_t i = 1; i < frames.size(); ++i) {
            EXPECT_GE(frames[i].time - frames[i - 1].time, frameDuration(0x8E, 8))
                << c.what << " frame " << i;
        }
    }
}

// Starts a long run of repeats and shows that transmit returns after the first frame, not after
// the run.
TEST_F(UuirtDriverSessionTest, ClearingStopsEndlessRepeatsAtOnce) {
    ASSERT_NE(transmit(repeatedCode(0x8E, 8), 32767), 0);
    const auto returned = Clock::now();
    ASSERT_TRUE(device.waitForFrames(3, 2s));
    // The call returned with the first frame accepted; the others followed in the background.
    EXPECT_LT(device.frames()[0].time, returned);
    EXPECT_GT(device.frames()[1].time, returned);
    // An empty code with count 0 is accepted, and it clears the running repeats.
    ASSERT_NE(transmit("", 0), 0);
    const std::size_t atClear = device.frames().size();
    std::this_thread::sleep_for(4 * frameDuration(0x8E, 8));
    // After four frame times at most one more frame may appear, the one already on the air at the
    // clear.
    EXPECT_LE(device.frames().size(), atClear + 1);
    // Clearing again, with nothing running, is fine too.
    EXPECT_NE(transmit("  ", 0), 0);
}

// A second transmit during a long run must let the current frame finish, then send only the new
// code, twice.
TEST_F(UuirtDriverSessionTest, ANewCodeReplacesTheRepeatsInProgress) {
    ASSERT_NE(transmit(repeatedCode(0x8E, 8), 32767), 0);
    ASSERT_TRUE(device.waitForFrames(2, 2s));
    ASSERT_NE(transmit(repeatedCode(0x86, 8), 2), 0);
    std::this_thread::sleep_for(4 * frameDuration(0x86, 8));
    const std::vector<ReceivedFrame> frames = device.frames();
    ASSERT_GE(frames.size(), 4u);
    // Stops first, then exactly the two walks, and the first walk after the last stop and its gap.
    EXPECT_EQ(codesOf({frames.end() - 2, frames.end()}), (std::vector<std::uint32_t>{0x86, 0x86}));
    for (auto it = frames.begin(); it != frames.end() - 2; ++it) {
        EXPECT_EQ(it->code, 0x8Eu);
    }
    // The first walk comes at least a whole stop frame and gap after the last stop, so the stop in
    // flight is not cut short.
    EXPECT_GE((frames.end() - 2)->time - (frames.end() - 3)->time, frameDuration(0x8E, 8));
}

// With done reports on, the device sends status bytes between frames; the three repeats and the
// single stop after them must still arrive whole and in order.
TEST_F(UuirtDriverSessionTest, StatusBytesBetweenFramesDoNotDisturbRepeats) {
    device.setReportsDone(true);
    ASSERT_NE(transmit(repeatedCode(0x3AA, 12), 3), 0);
    ASSERT_TRUE(device.waitForFrames(3, 2s));
    ASSERT_NE(transmit(kStopOnce, 1), 0);
    ASSERT_TRUE(device.waitForFrames(4, 1s));
    EXPECT_EQ(codesOf(device.frames()), (std::vector<std::uint32_t>{0x3AA, 0x3AA, 0x3AA, 0x8E}));
}

// Every text here must fail with EINVAL before anything is written; the final checks find no
// transmission and no command beyond the two from open.
TEST_F(UuirtDriverSessionTest, MalformedCodesAreRefusedWithoutReachingTheDevice) {
    const std::vector<std::string> codes{
        "0000 006A 0009",                     // too short
        "0000 006A 0002 0000 0105 0082",      // fewer pairs than announced
        "0000 006A 0001 0000 0105 0082 0021", // more words than announced
        "0000 0000 0001 0000 0105 0082",      // no frequency
        "0100 006A 0001 0000 0105 0082",      // not the learned format
        "0000 006A 0001 0000 0105 00G2",      // not hex
        "0000 006A 0001 0000 0105 82",        // a short word
        "0000 006A 0000 0000",                // no pairs at all
        "0000 FFFF 0001 0000 0105 0082",      // a carrier of 63 Hz
        "stop",
    };
    for (const std::string& code : codes) {
        errno = 0;
        EXPECT_EQ(transmit(code, 1), 0) << code;
        EXPECT_EQ(errno, EINVAL) << code;
    }
    errno = 0;
    // Format 1 is refused even with a valid code.
    EXPECT_EQ(transmit(kStopOnce, 1, 1), 0);
    EXPECT_EQ(errno, EINVAL);
    errno = 0;
    EXPECT_EQ(uuirt.transmitIR(handle, nullptr, 0, 1, 0, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(errno, EINVAL);
    EXPECT_TRUE(device.transmissions().empty());
    EXPECT_EQ(device.commands(), (Bytes{0x23, 0x21}));
}

// Config starts at 0 and reads back exactly as set; learning and the receive callback both fail
// with ENOTSUP.
TEST_F(UuirtDriverSessionTest, ConfigBitsAreKeptAndReceivingIsNotSupported) {
    unsigned config = 0xFF;
    ASSERT_NE(uuirt.getUUIRTConfig(handle, &config), 0);
    EXPECT_EQ(config, 0u);
    ASSERT_NE(uuirt.setUUIRTConfig(handle, 0x03), 0);
    ASSERT_NE(uuirt.getUUIRTConfig(handle, &config), 0);
    EXPECT_EQ(config, 0x03u);

    char code[2048] = {};
    int abort = 0;
    errno = 0;
    EXPECT_EQ(uuirt.learnIR(handle, 0, code, nullptr, nullptr, &abort, 0, nullptr, nullptr), 0);
    EXPECT_EQ(errno, ENOTSUP);
    errno = 0;
    EXPECT_EQ(uuirt.setReceiveCallback(handle, nullptr, nullptr), 0);
    EXPECT_EQ(errno, ENOTSUP);
}

// Handles the library never gave out, including the address of a local int, must each be refused
// with EINVAL by info, transmit and close.
TEST_F(UuirtDriverSessionTest, UnknownAndClosedHandlesAreRefused) {
    int local = 0;
    for (const HUUHANDLE bad :
         {INVALID_HANDLE_VALUE, static_cast<HUUHANDLE>(nullptr), static_cast<HUUHANDLE>(&local)}) {
        UUINFO info{};
        errno = 0;
        EXPECT_EQ(uuirt.getUUIRTInfo(bad, &info), 0);
        EXPECT_EQ(errno, EINVAL);
        errno = 0;
        EXPECT_EQ(uuirt.transmitIR(bad, kStopOnce.c_str(), 0, 1, 0, nullptr, nullptr, nullptr), 0);
        EXPECT_EQ(errno, EINVAL);
        errno = 0;
        EXPECT_EQ(uuirt.close(bad), 0);
        EXPECT_EQ(errno, EINVAL);
    }
    ASSERT_NE(uuirt.close(handle), 0);
    errno = 0;
    // A second close of a handle that is already closed is refused too.
    EXPECT_EQ(uuirt.close(handle), 0);
    EXPECT_EQ(errno, EINVAL);
    // Reset so TearDown does not close it a third time.
    handle = INVALID_HANDLE_VALUE;
}

// Allocations fail only inside the scope, so the results and errno are kept in locals and checked
// after it ends, when the assertions can allocate again.
TEST_F(UuirtDriverSessionTest, RunningOutOfMemoryIsAFailureCode) {
    int sent = -1;
    int sendError = 0;
    HUUHANDLE opened = nullptr;
    int openError = 0;
    {
        FailingAllocations failing;
        errno = 0;
        sent = transmit(kStopOnce, 1);
        sendError = errno;
        errno = 0;
        opened = uuirt.open();
        openError = errno;
    }
    EXPECT_EQ(sent, 0);
    EXPECT_EQ(sendError, ENOMEM);
    EXPECT_EQ(opened, INVALID_HANDLE_VALUE);
    EXPECT_EQ(openError, ENOMEM);
    EXPECT_TRUE(device.transmissions().empty());
    // The session is unharmed.
    ASSERT_NE(transmit(kStopOnce, 1), 0);
    EXPECT_TRUE(device.waitForFrames(1, 1s));
}
