#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <termios.h>
#include <thread>
#include <vector>

namespace quillon::testbed {

class DeviceTestbed;

// Bytes the code under test wrote to an emulated port with one write() call.
struct SerialChunk {
    using Clock = std::chrono::steady_clock;

    // As they leave the port, after output processing (OPOST/ONLCR/OCRNL) when the code left it on.
    std::vector<std::uint8_t> bytes;
    Clock::time_point time;
    // Line speed and character format (c_cflag) at the time of the write; baud 0 for B0.
    int baud = 0;
    tcflag_t cflag = 0;
    // False when RTS/CTS flow control held them back (CRTSCTS on, CTS off): they never left.
    bool sent = true;
};

// The USB device a /dev/ttyUSBn hangs off in sysfs.
struct UsbIdentity {
    std::string vendorId;  // four hex digits, as in sysfs idVendor
    std::string productId; // as in idProduct
    std::string manufacturer;
    std::string product;
    std::string driver; // kernel driver of the interface and port, e.g. "ftdi_sio"
};

// A generic USB serial adapter (Prolific PL2303), the default parent of an emulated /dev/ttyUSBn.
UsbIdentity genericUsbSerialAdapter();

// An emulated serial port: a tty node in the shared DeviceTestbed (/dev/ttySn under the 8250
// platform device, or /dev/ttyUSBn under a USB device) backed by a pty. The code under test opens
// the node and uses the real termios calls, ioctl(), read() and write() on it:
//  - termios (tcgetattr/tcsetattr/cfsetspeed/tcflush/tcdrain) works on the pty itself; the
//    emulation reads the line settings from the pty master whenever it needs them;
//  - modem-control ioctls (TIOCMGET/TIOCMBIS/TIOCMBIC/TIOCMSET) are answered here: the output lines
//    RTS and DTR are kept per port (raised on every open, as the kernel does), the input lines come
//    from inputLines(); every other ioctl goes to the pty;
//  - every write() is captured as a SerialChunk with its time and the line settings of that moment;
//  - reply() puts bytes where the code under test reads them.
// Bytes that reach the pty master without going through write() (stdio, writev) are collected by
// the port's service thread as well.
//
// The code under test must run in the test's process, which runs under umockdev-wrapper.
// Emulated devices must outlive the code under test that has them open.
class EmulatedSerialPort {
public:
    using Clock = std::chrono::steady_clock;

    // `node`: /dev/ttySn or /dev/ttyUSBn. `usb`: the USB parent of a ttyUSB (default: a generic
    // adapter); ignored for ttyS.
    explicit EmulatedSerialPort(std::string node, std::optional<UsbIdentity> usb = std::nullopt);
    EmulatedSerialPort(const EmulatedSerialPort&) = delete;
    EmulatedSerialPort& operator=(const EmulatedSerialPort&) = delete;
    virtual ~EmulatedSerialPort();

    const std::string& node() const { return node_; }
    // The tty's device path in sysfs (/sys/devices/.../tty/<name>).
    const std::string& sysfsPath() const { return sysfsPath_; }
    // The test's side of the line.
    int masterFd() const { return masterFd_; }

    std::vector<SerialChunk> chunks() const;
    // All bytes that left the port, in order.
    std::vector<std::uint8_t> written() const;
    bool waitForWritten(std::size_t count, std::chrono::milliseconds timeout) const;
    void clearWritten();

    // Bytes for the code under test to read.
    void reply(std::span<const std::uint8_t> bytes);
    void replyAfter(std::vector<std::uint8_t> bytes, Clock::duration delay);

    // The line as the code under test set it.
    termios lineSettings() const;
    int baudRate() const;
    // TIOCM_RTS and TIOCM_DTR as the code under test set them.
    int outputLines() const;
    // How many times the node was opened.
    int openCount() const;

protected:
    // Called for every chunk that left the port, in order, with stateMutex() held.
    virtual void received(const SerialChunk& chunk);
    // The input lines (TIOCM_CTS, TIOCM_DSR, TIOCM_CAR, TIOCM_RNG) the device shows for the given
    // output lines; called with stateMutex() held. None by default.
    virtual int inputLines(int outputLines) const;

    // outputLines() for callers that hold stateMutex() (received(), inputLines()).
    int outputLinesLocked() const { return outputLines_; }

    // Guards the port's records; derived classes keep their state under it too.
    std::mutex& stateMutex() const { return mutex_; }
    // Wakes waitUntil(); call with or without stateMutex() held after changing state.
    void notifyChanged() const { changed_.notify_all(); }
    // Waits until `done` (evaluated with stateMutex() held) or the timeout; re-checks every few
    // milliseconds, so conditions that depend on the clock work too.
    bool waitUntil(std::chrono::milliseconds timeout, const std::function<bool()>& done) const;

    // Derived destructors call this first: afterwards no call of the code under test reaches the
    // emulation (it sees EIO, like an unplugged device). Idempotent.
    void shutDown();

private:
    struct Link;
    friend struct SerialPortHooks;

    static int baudOf(speed_t speed);
    void onConnect();
    std::optional<int> onModemIoctl(unsigned long request, int value);
    void onWrite(std::span<const std::uint8_t> bytes, Clock::time_point time, bool viaPty);
    void serviceLoop();
    void writeToMaster(std::span<const std::uint8_t> bytes);

    std::string node_;
    std::string sysfsPath_;
    std::vector<std::string> sysfsDevices_;
    std::shared_ptr<DeviceTestbed> testbed_;
    std::shared_ptr<Link> link_;
    void* handler_ = nullptr;
    int masterFd_ = -1;
    int slaveKeeperFd_ = -1;
    int wakeFd_ = -1;

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<SerialChunk> chunks_;
    int outputLines_ = 0;
    int openCount_ = 0;

    std::mutex scheduleMutex_;
    std::vector<std::pair<Clock::time_point, std::vector<std::uint8_t>>> scheduled_;
    bool stopping_ = false;
    std::thread service_;
    bool shutDown_ = false;
};

} // namespace quillon::testbed
