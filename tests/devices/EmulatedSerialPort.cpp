/*
 * Emulates a Linux serial port on /dev/ttySn or /dev/ttyUSBn inside the shared DeviceTestbed
 * through umockdev. The constructor parses the node, builds a udev record (a USB device chain or a
 * platform tty), attaches connect, ioctl and write hooks, and takes over the pty master with
 * kernel-like line settings. SerialPortHooks run on umockdev's thread and reach the port only
 * through the Link, under its mutex, calling onConnect, onModemIoctl and onWrite, which record
 * modem lines and written chunks under mutex_ and wake waiters. A service thread polls the pty
 * master and an eventfd: bytes read from the master are recorded as writes, and replies queued by
 * replyAfter are written back once due. shutDown detaches the port from the Link first, then stops
 * the thread and releases the node.
 */
#include "EmulatedSerialPort.h"

#include "DeviceTestbed.h"
#include "UmockdevLink.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <umockdev.h>
#include <unistd.h>

namespace quillon::testbed {

namespace {

// Written as MAJOR, MINOR and dev in the udev record: ttySn gets minor 64 + n, and ttyUSBn gets
// minor n.
constexpr int kTtySMajor = 4;
constexpr int kTtySFirstMinor = 64;
constexpr int kTtyUsbMajor = 188;

// A parsed node path: its name without "/dev/", whether it is a USB serial node, and its number.
struct NodeName {
    std::string name; // ttyS2
    bool usb = false;
    int number = 0;
};

// Accepts a known prefix followed by one to three digits; for example "/dev/ttyUSB1" gives
// {"ttyUSB1", true, 1}, while "/dev/ttyS", "/dev/ttyS1a" or "/dev/ttyS1234" throw.
NodeName parseNode(const std::string& node) {
    for (const std::string_view prefix : {std::string_view("/dev/ttyUSB"), std::string_view("/dev/ttyS")}) {
        if (node.compare(0, prefix.size(), prefix) != 0 || node.size() == prefix.size()) {
            continue;
        }
        const std::string digits = node.substr(prefix.size());
        if (!std::all_of(digits.begin(), digits.end(),
                         [](unsigned char c) { return c >= '0' && c <= '9'; }) ||
            digits.size() > 3) {
            // A matching prefix with bad digits ends the search at once and falls through to the
            // throw.
            break;
        }
        // substr(5) drops "/dev/"; the three-digit limit keeps stoi well inside int.
        return NodeName{node.substr(5), prefix == "/dev/ttyUSB", std::stoi(digits)};
    }
    throw std::invalid_argument("emulated serial ports live on /dev/ttySn or /dev/ttyUSBn, not " + node);
}

// Gives the id form used in the PRODUCT property: "00ab" becomes "ab", and an all-zero string
// becomes "0".
std::string withoutLeadingZeros(const std::string& hex) {
    const std::size_t first = hex.find_first_not_of('0');
    return first == std::string::npos ? "0" : hex.substr(first);
}

} // namespace

// The identity used when a USB node is constructed without one.
UsbIdentity genericUsbSerialAdapter() {
    return UsbIdentity{"067b", "2303", "Prolific Technology Inc.", "USB-Serial Controller", "pl2303"};
}

// Holds the device pointer and the mutex shared with the hooks, which find it through of(data) and
// must check the pointer under the lock.
struct EmulatedSerialPort::Link : TUmockdevLink<EmulatedSerialPort> {};

// The umockdev signal handlers (they run on umockdev's own thread).
struct SerialPortHooks {
    // Counts an open; after shutDown the device pointer is null and the event is dropped.
    static void connected(UMockdevIoctlBase*, UMockdevIoctlClient*, gpointer data) {
        const auto shared = TUmockdevLink<EmulatedSerialPort>::of(data);
        const std::lock_guard lock(shared->mutex);
        if (shared->device != nullptr) {
            shared->device->onConnect();
        }
    }

    // Only the four modem-line requests are emulated; the pty executes every other request itself
    // and its result is passed back unchanged.
    static gboolean ioctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer data) {
        const unsigned long request = umockdev_ioctl_client_get_request(client);
        if (request != TIOCMGET && request != TIOCMBIS && request != TIOCMBIC && request != TIOCMSET) {
            // Everything else is the pty's business.
            int error = 0;
            const int result = umockdev_ioctl_client_execute(client, &error, nullptr);
            umockdev_ioctl_client_complete(client, result, error);
            return TRUE;
        }
        // The argument is resolved as one int in the client's memory; if that fails the call
        // returns EFAULT without touching the port.
        const IoctlDataRef bits{
            umockdev_ioctl_data_resolve(umockdev_ioctl_client_get_arg(client), 0, sizeof(int), nullptr)};
        if (bits.data == nullptr) {
            umockdev_ioctl_client_complete(client, -1, EFAULT);
            return TRUE;
        }
        int value = 0;
        std::memcpy(&value, bits.data->data, sizeof value);
        std::optional<int> lines;
        {
            const auto shared = TUmockdevLink<EmulatedSerialPort>::of(data);
            const std::lock_guard lock(shared->mutex);
            if (shared->device != nullptr) {
                lines = shared->device->onModemIoctl(request, value);
            }
        }
        // An empty result means the port has already shut down, so the client gets EIO.
        if (!lines) {
            umockdev_ioctl_client_complete(client, -1, EIO);
            return TRUE;
        }
        // Only TIOCMGET hands the lines back; the set requests just report success.
        if (request == TIOCMGET) {
            std::memcpy(bits.data->data, &*lines, sizeof *lines);
        }
        umockdev_ioctl_client_complete(client, 0, 0);
        return TRUE;
    }

    // The time is taken before the lock, so the chunk is stamped with when write() was called
    // rather than when the lock was free. The whole byte count is reported written, and viaPty is
    // false because these bytes have not gone through the tty's output processing.
    static gboolean write(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer data) {
        const auto time = EmulatedSerialPort::Clock::now();
        UMockdevIoctlData* buffer = umockdev_ioctl_client_get_arg(client);
        const std::span<const std::uint8_t> bytes(buffer->data, static_cast<std::size_t>(buffer->data_len));
        const auto shared = TUmockdevLink<EmulatedSerialPort>::of(data);
        const std::lock_guard lock(shared->mutex);
        if (shared->device == nullptr) {
            umockdev_ioctl_client_complete(client, -1, EIO);
            return TRUE;
        }
        shared->device->onWrite(bytes, time, false);
        umockdev_ioctl_client_complete(client, static_cast<long>(bytes.size()), 0);
        return TRUE;
    }
};

EmulatedSerialPort::EmulatedSerialPort(std::string node, std::optional<UsbIdentity> usb)
    : node_(std::move(node)), link_(std::make_shared<Link>()) {
    const NodeName name = parseNode(node_);
    std::string record;
    if (name.usb) {
        const UsbIdentity id = usb.value_or(genericUsbSerialAdapter());
        // For ttyUSB0 the USB port is "1-1", the interface "1-1:1.0" and devnum 2; n + 1 and n + 2
        // keep each node's path and devnum apart.
        const std::string port = std::to_string(name.number + 1);
        const std::string device = "/devices/pci0000:00/0000:00:14.0/usb1/1-" + port;
        const std::string interface = device + "/1-" + port + ":1.0";
        const std::string serial = interface + "/" + name.name;
        const std::string tty = serial + "/tty/" + name.name;
        // Four udev entries, device to tty, each linked to its parent by path; the escaped \\n in
        // each A: value stands for the trailing newline of a sysfs attribute file.
        record = "P: " + device + "\nE: SUBSYSTEM=usb\nE: DEVTYPE=usb_device\nE: DRIVER=usb\nE: PRODUCT=" +
                 withoutLeadingZeros(id.vendorId) + "/" + withoutLeadingZeros(id.productId) + "/600\n" +
                 "A: idVendor=" + id.vendorId + "\\n\nA: idProduct=" + id.productId +
                 "\\n\nA: manufacturer=" + id.manufacturer + "\\n\nA: product=" + id.product +
                 "\\n\nA: busnum=1\\n\nA: devnum=" + std::to_string(name.number + 2) + "\\n\n\n" +
                 "P: " + interface + "\nE: SUBSYSTEM=usb\nE: DEVTYPE=usb_interface\nE: DRIVER=" + id.driver +
                 "\nA: bInterfaceNumber=00\\n\nA: bInterfaceClass=ff\\n\n\n" + "P: " + serial +
                 "\nE: SUBSYSTEM=usb-serial\nE: DRIVER=" + id.driver + "\nA: port_number=0\\n\n\n" +
                 "P: " + tty + "\nN: " + name.name + "\nE: SUBSYSTEM=tty\nE: DEVNAME=" + node_ +
                 "\nE: MAJOR=" + std::to_string(kTtyUsbMajor) + "\nE: MINOR=" + std::to_string(name.number) +
                 "\nA: dev=" + std::to_string(kTtyUsbMajor) + ":" + std::to_string(name.number) +
                 "\nL: device=../../../" + name.name + "\n";
        // Every sysfs path added by the record, handed to releaseNode in shutDown.
        sysfsDevices_ = {"/sys" + tty, "/sys" + serial, "/sys" + interface, "/sys" + device};
        sysfsPath_ = "/sys" + tty;
    } else {
        const std::string tty = "/devices/platform/serial8250/tty/" + name.name;
        // For ttyS2 this gives minor 66 and dev=4:66.
        const int minor = kTtySFirstMinor + name.number;
        record = "P: " + tty + "\nN: " + name.name + "\nE: SUBSYSTEM=tty\nE: DEVNAME=" + node_ +
                 "\nE: MAJOR=" + std::to_string(kTtySMajor) + "\nE: MINOR=" + std::to_string(minor) +
                 "\nA: dev=" + std::to_string(kTtySMajor) + ":" + std::to_string(minor) +
                 "\nL: device=../../../serial8250\n";
        sysfsDevices_ = {"/sys" + tty};
        sysfsPath_ = "/sys" + tty;
    }

    testbed_ = DeviceTestbed::shared();
    // The returned handler is kept so that shutDown can drop its reference last.
    handler_ = Link::attach(*testbed_, node_, link_, this,
                            {
                                {"client-connected", G_CALLBACK(&SerialPortHooks::connected)},
                                {"handle-ioctl", G_CALLBACK(&SerialPortHooks::ioctl)},
                                {"handle-write", G_CALLBACK(&SerialPortHooks::write)},
                            },
                            record);

    // The master is made non-blocking so that serviceLoop's reads and writeToMaster's writes
    // return at once instead of hanging.
    masterFd_ = testbed_->masterFd(node_);
    if (masterFd_ < 0) {
        throw std::runtime_error("umockdev made no pty for " + node_);
    }
    ::fcntl(masterFd_, F_SETFL, ::fcntl(masterFd_, F_GETFL) | O_NONBLOCK);
    // umockdev leaves the pty raw; a serial port starts out as the kernel sets it up, so that code
    // which forgets to make the line raw fails here as it would on the device.
    termios settings{};
    ::tcgetattr(masterFd_, &settings);
    // Canonical mode with echo, CR to NL on input and NL to CR NL on output, at 9600 baud, so a
    // line the code under test never configures behaves like a freshly opened serial port.
    settings.c_iflag = ICRNL | IXON;
    settings.c_oflag = OPOST | ONLCR;
    settings.c_cflag = CS8 | CREAD | HUPCL | CLOCAL;
    settings.c_lflag = ISIG | ICANON | ECHO | ECHOE | ECHOK | ECHOCTL | ECHOKE | IEXTEN;
    ::cfsetspeed(&settings, B9600);
    ::tcsetattr(masterFd_, TCSANOW, &settings);
    // Our own hold on the pty's slave side, so the master never sees a hang-up between the
    // opens of the code under test.
    char slave[PATH_MAX] = {};
    // The node in the test bed's root is a symlink to the pty slave; if readlink fails no keeper
    // is opened.
    if (::readlink((testbed_->rootDir() + node_).c_str(), slave, sizeof slave - 1) > 0) {
        slaveKeeperFd_ = ::open(slave, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    }
    // Wakes serviceLoop's poll when a reply is scheduled or shutdown begins.
    wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    service_ = std::thread([this] { serviceLoop(); });
}

EmulatedSerialPort::~EmulatedSerialPort() {
    shutDown();
}

// Runs once, guarded by shutDown_. The device pointer is cleared first so that hooks which still
// fire find no port; the thread is joined before the fds it polls are closed, and the handler is
// unreferenced only after the node is released.
void EmulatedSerialPort::shutDown() {
    if (shutDown_) {
        return;
    }
    shutDown_ = true;
    {
        const std::lock_guard lock(link_->mutex);
        link_->device = nullptr;
    }
    {
        const std::lock_guard lock(scheduleMutex_);
        stopping_ = true;
    }
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t ignored = ::write(wakeFd_, &one, sizeof one);
    service_.join();
    ::close(wakeFd_);
    if (slaveKeeperFd_ >= 0) {
        ::close(slaveKeeperFd_);
    }
    testbed_->releaseNode(node_, sysfsDevices_);
    g_object_unref(static_cast<UMockdevIoctlBase*>(handler_));
}

// Maps a termios speed code to baud; a code missing from the table, such as B2000000, gives -1.
int EmulatedSerialPort::baudOf(speed_t speed) {
    static const std::pair<speed_t, int> speeds[] = {
        {B0, 0},           {B50, 50},         {B75, 75},         {B110, 110},         {B134, 134},
        {B150, 150},       {B200, 200},       {B300, 300},       {B600, 600},         {B1200, 1200},
        {B1800, 1800},     {B2400, 2400},     {B4800, 4800},     {B9600, 9600},       {B19200, 19200},
        {B38400, 38400},   {B57600, 57600},   {B115200, 115200}, {B230400, 230400},   {B460800, 460800},
        {B500000, 500000}, {B576000, 576000}, {B921600, 921600}, {B1000000, 1000000},
    };
    for (const auto& [code, baud] : speeds) {
        if (code == speed) {
            return baud;
        }
    }
    return -1;
}

termios EmulatedSerialPort::lineSettings() const {
    // On a pty master, the terminal calls read the slave's settings: the code under test's line.
    termios settings{};
    ::tcgetattr(masterFd_, &settings);
    return settings;
}

int EmulatedSerialPort::baudRate() const {
    // Reads the output speed, as the settings applied to the line are read fresh on each call.
    const termios settings = lineSettings();
    return baudOf(::cfgetospeed(&settings));
}

int EmulatedSerialPort::outputLines() const {
    const std::lock_guard lock(mutex_);
    return outputLines_;
}

int EmulatedSerialPort::openCount() const {
    const std::lock_guard lock(mutex_);
    return openCount_;
}

std::vector<SerialChunk> EmulatedSerialPort::chunks() const {
    const std::lock_guard lock(mutex_);
    return chunks_;
}

// Concatenates only the chunks that were sent, so chunks held back by flow control are left out.
std::vector<std::uint8_t> EmulatedSerialPort::written() const {
    const std::lock_guard lock(mutex_);
    std::vector<std::uint8_t> bytes;
    for (const SerialChunk& chunk : chunks_) {
        if (chunk.sent) {
            bytes.insert(bytes.end(), chunk.bytes.begin(), chunk.bytes.end());
        }
    }
    return bytes;
}

// Counts sent bytes after output processing, so "\n" under ONLCR counts as two.
bool EmulatedSerialPort::waitForWritten(std::size_t count, std::chrono::milliseconds timeout) const {
    return waitUntil(timeout, [&] {
        std::size_t total = 0;
        for (const SerialChunk& chunk : chunks_) {
            total += chunk.sent ? chunk.bytes.size() : 0;
        }
        return total >= count;
    });
}

void EmulatedSerialPort::clearWritten() {
    const std::lock_guard lock(mutex_);
    chunks_.clear();
}

// The predicate runs under mutex_; the wait wakes on changed_ or at least every kWaitRecheck, so
// the deadline is met even without a notification.
bool EmulatedSerialPort::waitUntil(std::chrono::milliseconds timeout,
                                   const std::function<bool()>& done) const {
    const auto deadline = Clock::now() + timeout;
    std::unique_lock lock(mutex_);
    while (!done()) {
        const auto now = Clock::now();
        if (now >= deadline) {
            return false;
        }
        changed_.wait_for(lock, std::min<Clock::duration>(kWaitRecheck, deadline - now));
    }
    return true;
}

// Written straight away on the caller's thread; it reaches the code under test as input on the
// line.
void EmulatedSerialPort::reply(std::span<const std::uint8_t> bytes) {
    writeToMaster(bytes);
}

// Queued with its due time; the eventfd write makes serviceLoop recompute its poll timeout.
void EmulatedSerialPort::replyAfter(std::vector<std::uint8_t> bytes, Clock::duration delay) {
    {
        const std::lock_guard lock(scheduleMutex_);
        scheduled_.emplace_back(Clock::now() + delay, std::move(bytes));
    }
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t ignored = ::write(wakeFd_, &one, sizeof one);
}

// Repeats after partial writes; because the master is non-blocking, a full pty ends the loop with
// -1 instead of blocking.
void EmulatedSerialPort::writeToMaster(std::span<const std::uint8_t> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::write(masterFd_, bytes.data() + done, bytes.size() - done);
        if (written <= 0) {
            // Nobody reads and the pty is full: the bytes are lost, as on an overrun UART.
            return;
        }
        done += static_cast<std::size_t>(written);
    }
}

void EmulatedSerialPort::received(const SerialChunk&) {}

// No input line is ever reported, so CTS reads low.
int EmulatedSerialPort::inputLines(int) const {
    return 0;
}

// Each open is counted and raises DTR and RTS again, even if they were lowered before.
void EmulatedSerialPort::onConnect() {
    const std::lock_guard lock(mutex_);
    ++openCount_;
    // Opening a tty raises DTR and RTS.
    outputLines_ |= TIOCM_DTR | TIOCM_RTS;
    notifyChanged();
}

// Only DTR and RTS can be changed; for example TIOCMSET with DTR | CTS leaves just DTR. TIOCMGET
// falls to the default case and only reads. The result adds the input lines to the outputs.
std::optional<int> EmulatedSerialPort::onModemIoctl(unsigned long request, int value) {
    constexpr int kOutputs = TIOCM_DTR | TIOCM_RTS;
    const std::lock_guard lock(mutex_);
    switch (request) {
    case TIOCMBIS:
        outputLines_ |= value & kOutputs;
        break;
    case TIOCMBIC:
        outputLines_ &= ~(value & kOutputs);
        break;
    case TIOCMSET:
        outputLines_ = value & kOutputs;
        break;
    default:
        break;
    }
    notifyChanged();
    return outputLines_ | inputLines(outputLines_);
}

void EmulatedSerialPort::onWrite(std::span<const std::uint8_t> bytes, Clock::time_point time, bool viaPty) {
    // The line settings are read before mutex_ is taken and describe the line at the moment of
    // this write.
    const termios settings = lineSettings();
    SerialChunk chunk;
    chunk.time = time;
    chunk.baud = baudOf(::cfgetospeed(&settings));
    chunk.cflag = settings.c_cflag;
    // Bytes read from the pty master went through the tty's own output processing already.
    const bool post = !viaPty && (settings.c_oflag & OPOST) != 0;
    for (const std::uint8_t byte : bytes) {
        if (post && byte == '\n' && (settings.c_oflag & ONLCR) != 0) {
            chunk.bytes.push_back('\r');
            chunk.bytes.push_back('\n');
        } else if (post && byte == '\r' && (settings.c_oflag & OCRNL) != 0) {
            chunk.bytes.push_back('\n');
        } else {
            chunk.bytes.push_back(byte);
        }
    }
    const std::lock_guard lock(mutex_);
    // A chunk counts as sent unless CRTSCTS is set and CTS is low; only sent chunks are passed to
    // received().
    chunk.sent = (chunk.cflag & CRTSCTS) == 0 || (inputLines(outputLines_) & TIOCM_CTS) != 0;
    chunks_.push_back(chunk);
    if (chunk.sent) {
        received(chunks_.back());
    }
    notifyChanged();
}

// Each pass collects the due replies under scheduleMutex_ and computes how long until the next one
// is due; -1 lets poll wait without a limit. Replies are written after unlocking, so replyAfter
// callers are never held up by pty writes.
void EmulatedSerialPort::serviceLoop() {
    for (;;) {
        int timeout = -1;
        {
            std::unique_lock lock(scheduleMutex_);
            if (stopping_) {
                return;
            }
            const auto now = Clock::now();
            std::vector<std::vector<std::uint8_t>> due;
            for (auto it = scheduled_.begin(); it != scheduled_.end();) {
                if (it->first <= now) {
                    due.push_back(std::move(it->second));
                    it = scheduled_.erase(it);
                } else {
                    // Rounded up, so 1.2 ms left becomes 2 and poll does not wake just before the
                    // reply is due.
                    const auto left = std::chrono::ceil<std::chrono::milliseconds>(it->first - now).count();
                    timeout =
                        timeout < 0 ? static_cast<int>(left) : std::min(timeout, static_cast<int>(left));
                    ++it;
                }
            }
            lock.unlock();
            for (const auto& bytes : due) {
                reply(bytes);
            }
        }
        pollfd fds[2] = {{masterFd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
        // EINTR starts the loop again; any other poll error ends the thread.
        if (::poll(fds, 2, timeout) < 0 && errno != EINTR) {
            return;
        }
        // Draining the eventfd counter keeps poll from reporting it as readable again on the next
        // pass.
        if ((fds[1].revents & POLLIN) != 0) {
            std::uint64_t count = 0;
            [[maybe_unused]] const ssize_t ignored = ::read(wakeFd_, &count, sizeof count);
        }
        // Bytes written through the pty slave have already been processed by the tty, so they are
        // recorded with viaPty true, up to 256 bytes per pass.
        if ((fds[0].revents & POLLIN) != 0) {
            std::uint8_t buffer[256];
            const ssize_t got = ::read(masterFd_, buffer, sizeof buffer);
            if (got > 0) {
                onWrite(std::span<const std::uint8_t>(buffer, static_cast<std::size_t>(got)), Clock::now(),
                        true);
            }
        }
    }
}

} // namespace quillon::testbed
