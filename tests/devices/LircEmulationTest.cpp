// The emulated /dev/lircN answers as the kernel's lirc_dev does, through open, ioctl and write.

#include "EmulatedLircDevice.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

using namespace quillon::testbed;
using namespace std::chrono_literals;

namespace {

// errno of a write of these values, 0 when it went through.
int writeError(int fd, const std::vector<std::uint32_t>& values, std::size_t extraBytes = 0) {
    // The values are laid out as raw 4-byte words in host order. extraBytes zero bytes are added
    // at the end to make the length no multiple of 4.
    std::vector<std::uint8_t> bytes(values.size() * 4 + extraBytes);
    std::memcpy(bytes.data(), values.data(), values.size() * 4);
    errno = 0;
    return ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()) ? 0 : errno;
}

} // namespace

TEST(LircEmulationTest, AWriteIsRefusedAsTheKernelRefusesItOrTakesAsLongAsItsDurations) {
    EmulatedLircDevice lirc("/dev/lirc4", EmulatedLircDevice::kGpioTransmitter);
    const int fd = ::open("/dev/lirc4", O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    struct Case {
        std::vector<std::uint32_t> values;
        std::size_t extraBytes;
        int error;
    };
    // The refused cases are an even count ending in a space, a zero duration, a length with 2
    // stray bytes, two 300 ms pulses, and 1025 values. Only the last case, an odd count of short
    // durations, goes through.
    for (const Case& c :
         {Case{{600, 600}, 0, EINVAL}, Case{{600, 0, 600}, 0, EINVAL}, Case{{600}, 2, EINVAL},
          Case{{300'000, 100, 300'000}, 0, EINVAL}, Case{std::vector<std::uint32_t>(1025, 100), 0, EINVAL},
          Case{{6667, 833, 833}, 0, 0}}) {
        EXPECT_EQ(writeError(fd, c.values, c.extraBytes), c.error) << c.values.size();
    }
    const auto start = std::chrono::steady_clock::now();
    // The pulses and space add up to 40 + 10 + 40 = 90 ms, so the write must block at least that
    // long.
    ASSERT_EQ(writeError(fd, {40'000, 10'000, 40'000}), 0);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 90ms);
    std::uint32_t carrier = 39'200;
    EXPECT_EQ(::ioctl(fd, LIRC_SET_SEND_CARRIER, &carrier), 0);
    ASSERT_EQ(writeError(fd, {6667, 3333, 833}), 0);
    const auto writes = lirc.writes();
    // There are 8 writes: the 6 cases, refused ones included, plus the timed write and this one.
    // That makes writes[5] the accepted case, sent before any carrier was set.
    ASSERT_EQ(writes.size(), 8u);
    EXPECT_EQ(writes.back().carrierHz, 39'200u);
    EXPECT_EQ(writes.back().durations, (std::vector<std::uint32_t>{6667, 3333, 833}));
    EXPECT_EQ(writes[5].carrierHz, EmulatedLircDevice::kDefaultCarrierHz);
    ::close(fd);
    // The count stays at 1 after close, so it counts opens made, not descriptors still open.
    EXPECT_EQ(lirc.openCount(), 1);
}

TEST(LircEmulationTest, AReceiverTakesNoSendingRequests) {
    EmulatedLircDevice lirc("/dev/lirc5", EmulatedLircDevice::kReceiver);
    const int fd = ::open("/dev/lirc5", O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    std::uint32_t features = 0;
    ASSERT_EQ(::ioctl(fd, LIRC_GET_FEATURES, &features), 0);
    EXPECT_EQ(features, EmulatedLircDevice::kReceiver);
    std::uint32_t value = 38'000;
    errno = 0;
    // A receiver answers the carrier request with ENOTTY, and refuses even a well-formed odd-count
    // write with EINVAL.
    EXPECT_EQ(::ioctl(fd, LIRC_SET_SEND_CARRIER, &value), -1);
    EXPECT_EQ(errno, ENOTTY);
    EXPECT_EQ(writeError(fd, {6667, 833, 833}), EINVAL);
    ::close(fd);
}
