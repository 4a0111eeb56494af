// The serial port through the real open, termios and ioctl calls, on an emulated port with nothing
// attached.
#include "SerialPort.h"
#include "EmptySerialPort.h"

#include <gtest/gtest.h>

#include <termios.h>

using namespace quillon;
using namespace quillon::testbed;
using namespace std::chrono_literals;

TEST(SerialPortTest, OpeningIgnoresCarrierAndLeavesThePortBlocking) {
    EmptySerialPort empty("/dev/ttyS1");
    // Left by an earlier user of the port: without CLOCAL a blocking open() waits for a carrier that
    // a port with nothing attached never shows.
    termios settings{};
    ASSERT_EQ(::tcgetattr(empty.masterFd(), &settings), 0);
    settings.c_cflag &= ~CLOCAL;
    ASSERT_EQ(::tcsetattr(empty.masterFd(), TCSANOW, &settings), 0);
    ASSERT_EQ(empty.lineSettings().c_cflag & CLOCAL, 0u);

    TSerialPort port;
    ASSERT_TRUE(port.open("/dev/ttyS1")) << port.lastError();
    EXPECT_NE(empty.lineSettings().c_cflag & CLOCAL, 0u);
    // Blocking again: a read that may return at once gives nothing instead of failing with EAGAIN.
    ASSERT_TRUE(port.configure(1200));
    ASSERT_TRUE(port.setReadTimeout(0ms));
    uint8_t byte = 0;
    EXPECT_EQ(port.readSome(&byte, 1), 0) << port.lastError();
}
