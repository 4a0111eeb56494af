/*
 * Checks the emulated serial ports as a program sees them. Each test creates an EmptySerialPort on
 * a /dev node and opens it with SerialTestClient or plain open(). It then checks the modem lines,
 * the termios settings, the recorded writes and replies, flow control, the sysfs entries, and how
 * long the node lasts on the shared DeviceTestbed. An EmptySerialPort records what is written and
 * sends only the replies a test gives it.
 */
#include "DeviceTestbed.h"
#include "EmptySerialPort.h"
#include "SerialTestClient.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <thread>
#include <unistd.h>

using namespace quillon::testbed;
using namespace std::chrono_literals;

namespace {

// realpath follows every symlink; a path that does not exist yields "", which the callers assert
// against.
std::string resolved(const std::string& path) {
    char buffer[PATH_MAX];
    return ::realpath(path.c_str(), buffer) != nullptr ? std::string(buffer) : std::string();
}

} // namespace

TEST(SerialPortEmulationTest, OpeningRaisesRtsAndDtrAndTheCodeControlsThemAfterwards) {
    EmptySerialPort port("/dev/ttyS1");
    SerialTestClient client("/dev/ttyS1");
    ASSERT_TRUE(client.isOpen()) << "errno " << client.openError();
    // Opening alone raises both output lines, as a real tty does.
    EXPECT_EQ(client.modemLines(), TIOCM_RTS | TIOCM_DTR);
    EXPECT_EQ(port.openCount(), 1);
    ASSERT_TRUE(client.setModemLines(TIOCM_DTR, false));
    EXPECT_EQ(client.modemLines(), TIOCM_RTS);
    EXPECT_EQ(port.outputLines(), TIOCM_RTS);
    // TIOCMSET replaces the whole set: RTS goes off and the CTS bit, an input line, is dropped.
    ASSERT_TRUE(client.assignModemLines(TIOCM_DTR | TIOCM_CTS));
    // Only the output lines can be set.
    EXPECT_EQ(client.modemLines(), TIOCM_DTR);
    ASSERT_TRUE(client.setModemLines(TIOCM_RTS, true));
    EXPECT_EQ(client.modemLines(), TIOCM_DTR | TIOCM_RTS);
}

TEST(SerialPortEmulationTest, AnEmptyPortNeverShowsCtsNorAnswers) {
    EmptySerialPort port("/dev/ttyS0");
    SerialTestClient client("/dev/ttyS0");
    ASSERT_TRUE(client.isOpen());
    ASSERT_TRUE(client.setRaw(B1200));
    // RTS is toggled on, off and on again; CTS, DSR and CD must stay off each time, so nothing
    // loops the output back.
    for (const bool rts : {true, false, true}) {
        ASSERT_TRUE(client.setModemLines(TIOCM_RTS, rts));
        EXPECT_EQ(client.modemLines() & (TIOCM_CTS | TIOCM_DSR | TIOCM_CAR), 0) << "RTS " << rts;
    }
    ASSERT_TRUE(client.write({0x55, 0xAA}));
    // Nothing comes back within 100 ms, yet both bytes still reach written().
    EXPECT_TRUE(client.read(2, 100ms).empty());
    EXPECT_EQ(port.written(), (std::vector<std::uint8_t>{0x55, 0xAA}));
}

TEST(SerialPortEmulationTest, WritesAreRecordedWithTheirTimeAndLineSettings) {
    EmptySerialPort port("/dev/ttyUSB0");
    SerialTestClient client("/dev/ttyUSB0");
    ASSERT_TRUE(client.isOpen());
    // Taken before the first write, so it bounds the recorded time of the first chunk from below.
    const auto before = SerialChunk::Clock::now();
    ASSERT_TRUE(client.setRaw(B1200));
    ASSERT_TRUE(client.write({0x01, 0x02}));
    // CSTOPB is passed through extraFlags; the second chunk must carry it along with the new rate,
    // while the first keeps its own settings.
    ASSERT_TRUE(client.setRaw(B115200, CSTOPB));
    ASSERT_TRUE(client.write({0x03}));
    EXPECT_EQ(port.baudRate(), 115200);

    const std::vector<SerialChunk> chunks = port.chunks();
    ASSERT_EQ(chunks.size(), 2u);
    EXPECT_EQ(chunks[0].bytes, (std::vector<std::uint8_t>{0x01, 0x02}));
    EXPECT_EQ(chunks[0].baud, 1200);
    EXPECT_EQ(chunks[0].cflag & CSTOPB, 0u);
    EXPECT_EQ(chunks[1].baud, 115200);
    EXPECT_EQ(chunks[1].cflag & CSTOPB, static_cast<tcflag_t>(CSTOPB));
    EXPECT_GE(chunks[0].time, before);
    EXPECT_GE(chunks[1].time, chunks[0].time);
    port.clearWritten();
    EXPECT_TRUE(port.written().empty());
}

TEST(SerialPortEmulationTest, OutputProcessingLeftOnChangesTheBytesAsOnAUart) {
    EmptySerialPort port("/dev/ttyS3");
    SerialTestClient client("/dev/ttyS3");
    ASSERT_TRUE(client.isOpen());
    // A fresh tty (as the kernel sets it up) translates newlines on output.
    ASSERT_TRUE(client.write({'a', '\n'}));
    // cfmakeraw turns output processing off, so after this the newline goes out unchanged while
    // the earlier one became "\r\n".
    ASSERT_TRUE(client.setRaw(B9600));
    ASSERT_TRUE(client.write({'b', '\n'}));
    EXPECT_EQ(port.written(), (std::vector<std::uint8_t>{'a', '\r', '\n', 'b', '\n'}));
}

TEST(SerialPortEmulationTest, HardwareFlowControlHoldsBytesBackWhileCtsIsOff) {
    EmptySerialPort port("/dev/ttyS4");
    SerialTestClient client("/dev/ttyS4");
    ASSERT_TRUE(client.isOpen());
    // CTS is never raised on an empty port, so with CRTSCTS the write is recorded but marked
    // unsent and never reaches written().
    ASSERT_TRUE(client.setRaw(B9600, CRTSCTS));
    ASSERT_TRUE(client.write({0x42}));
    const std::vector<SerialChunk> chunks = port.chunks();
    ASSERT_EQ(chunks.size(), 1u);
    EXPECT_FALSE(chunks[0].sent);
    EXPECT_TRUE(port.written().empty());
}

TEST(SerialPortEmulationTest, RepliesReachTheReaderAndOtherIoctlsGoToThePty) {
    EmptySerialPort port("/dev/ttyS2");
    SerialTestClient client("/dev/ttyS2");
    ASSERT_TRUE(client.isOpen());
    ASSERT_TRUE(client.setRaw(B38400));
    const std::vector<std::uint8_t> answer{0x09, 0x05, 0x0A};
    port.reply(answer);
    int waiting = 0;
    // The reply reaches the pty on umockdev's side after reply() returns, so FIONREAD is polled
    // every 1 ms for up to about a second until all three bytes are waiting.
    for (int i = 0; i < 1000 && waiting < 3; ++i) {
        ASSERT_EQ(::ioctl(client.fd(), FIONREAD, &waiting), 0);
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_EQ(waiting, 3);
    EXPECT_EQ(client.read(3, 500ms), answer);

    // Delivered 20 ms later; the read allows up to 1 s for it.
    port.replyAfter({0x21}, 20ms);
    EXPECT_EQ(client.read(1, 1s), std::vector<std::uint8_t>{0x21});
}

TEST(SerialPortEmulationTest, SysfsShowsTheTtyUnderItsParentDevice) {
    EmptySerialPort usb("/dev/ttyUSB1", UsbIdentity{"10c4", "ea60", "Silicon Labs", "CP2102", "cp210x"});
    EmptySerialPort onboard("/dev/ttyS6");

    const std::string usbPort = resolved("/sys/class/tty/ttyUSB1/device");
    ASSERT_FALSE(usbPort.empty());
    EXPECT_EQ(usbPort.substr(usbPort.rfind('/')), "/ttyUSB1");
    // Port, interface, USB device: the device carries the id, with sysfs's trailing newline.
    const std::string device = usbPort.substr(0, usbPort.rfind('/', usbPort.rfind('/') - 1));
    EXPECT_EQ(sysfsAttribute(device + "/idVendor"), "10c4");
    EXPECT_EQ(sysfsAttribute(device + "/idProduct"), "ea60");
    // Major 188 is the Linux USB serial major; ttyUSB1 gets minor 1.
    EXPECT_EQ(sysfsAttribute("/sys/class/tty/ttyUSB1/dev"), "188:1");
    EXPECT_EQ(usb.sysfsPath(), resolved("/sys/class/tty/ttyUSB1"));

    EXPECT_EQ(resolved("/sys/class/tty/ttyS6/device"), "/sys/devices/platform/serial8250");
    // Linux numbers ttyS ports from minor 64, so ttyS6 is 4:70.
    EXPECT_EQ(sysfsAttribute("/sys/class/tty/ttyS6/dev"), "4:70");
}

TEST(SerialPortEmulationTest, PortsNobodyEmulatesCannotBeOpened) {
    EmptySerialPort port("/dev/ttyS2");
    // Only /dev/ttyS2 is emulated here; each of the other nodes must refuse to open, and errno is
    // cleared first so a failure is not read from an earlier call.
    for (const char* node : {"/dev/ttyS0", "/dev/ttyS7", "/dev/ttyUSB0", "/dev/ttyUSB7"}) {
        errno = 0;
        const int fd = ::open(node, O_RDWR | O_NOCTTY | O_NONBLOCK);
        EXPECT_LT(fd, 0) << node;
        // Closed only if the open unexpectedly succeeded, so the descriptor does not leak into
        // later tests.
        if (fd >= 0) {
            ::close(fd);
        }
    }
    EXPECT_FALSE(std::ifstream("/sys/class/tty/ttyS0/dev").is_open());
}

TEST(SerialPortEmulationTest, ANodeCarriesOneEmulationPerTestbedAndGoesAwayWithIt) {
    // Holding the shared testbed keeps it alive after the port goes, so the checks below see the
    // node as the port left it.
    const std::shared_ptr<DeviceTestbed> testbed = DeviceTestbed::shared();
    {
        EmptySerialPort port("/dev/ttyS5");
        SerialTestClient client("/dev/ttyS5");
        EXPECT_TRUE(client.isOpen());
    }
    SerialTestClient afterwards("/dev/ttyS5");
    EXPECT_FALSE(afterwards.isOpen());
    EXPECT_FALSE(std::ifstream("/sys/class/tty/ttyS5/dev").is_open());
    // The node stays claimed on this testbed after its port is destroyed, so a second emulation on
    // it throws; ttyACM0 is refused as an argument.
    EXPECT_THROW(EmptySerialPort("/dev/ttyS5"), std::logic_error);
    EXPECT_THROW(EmptySerialPort("/dev/ttyACM0"), std::invalid_argument);
}
