/*
 * Emulates a Bluetooth HID remote as a hidraw node in the shared DeviceTestbed. The constructor
 * registers udev records for a Bluetooth link, a hid device and the hidraw node, attaches ioctl,
 * read and write hooks through the Link, puts a packet-mode FIFO in place of the node so that each
 * report is one read, and starts serviceLoop(). Writes from the code under test reach onWrite()
 * through WiiRemoteHooks::write; onWrite() records them, updates LEDs, rumble, mode and nunchuk
 * scrambling, and queues replies in outgoing_. serviceLoop() sends queued reports and, while
 * streaming, a data report each period, writing to the FIFO outside mutex_. unplug() stops the
 * thread, cuts the link and releases the node.
 */
#include "EmulatedWiiRemote.h"

#include "DeviceTestbed.h"
#include "UmockdevLink.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <linux/hidraw.h>
#include <poll.h>
#include <stdexcept>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <umockdev.h>
#include <unistd.h>

namespace quillon::testbed {

namespace {

// Written as MAJOR and in the dev attribute of the hidraw record; the remote's number is the
// minor.
constexpr int kHidrawMajor = 244;
// A streamed data report goes out every 10 ms, 100 per second.
constexpr auto kReportPeriod = std::chrono::milliseconds(10);
constexpr int kHidrawBufferedReports = 64;

// Enough of the remote's report descriptor for a HID library to take it for a HID device: the
// output and input reports with their IDs and sizes.
std::vector<std::uint8_t> reportDescriptor() {
    // A fixed header, then one item per report from the lambda, then the closing byte pushed at
    // the end.
    std::vector<std::uint8_t> d{0x05, 0x01, 0x09, 0x05, 0xa1, 0x01};
    // Each call adds 18 bytes with the report ID and size slotted in; one byte differs between
    // output and input reports.
    const auto report = [&](std::uint8_t id, std::uint8_t size, bool output) {
        const std::vector<std::uint8_t> item{0x85,
                                             id,
                                             0x15,
                                             0x00,
                                             0x26,
                                             0xff,
                                             0x00,
                                             0x75,
                                             0x08,
                                             0x95,
                                             size,
                                             0x06,
                                             0x00,
                                             0xff,
                                             0x09,
                                             0x01,
                                             static_cast<std::uint8_t>(output ? 0x91 : 0x81),
                                             0x00};
        d.insert(d.end(), item.begin(), item.end());
    };
    // Output reports, the ones the code under test writes; onWrite() acts on 0x11, 0x12, 0x15,
    // 0x16 and 0x17.
    for (const auto& [id, size] :
         {std::pair{0x11, 1}, {0x12, 2}, {0x13, 1}, {0x15, 1}, {0x16, 21}, {0x17, 6}}) {
        report(static_cast<std::uint8_t>(id), static_cast<std::uint8_t>(size), true);
    }
    // Input reports; sizes count the bytes after the ID, as the emulation builds them: 0x37 is 1 +
    // 3 + 3 + 10 + 6 = 22 bytes.
    for (const auto& [id, size] :
         {std::pair{0x20, 6}, {0x21, 21}, {0x22, 4}, {0x30, 2}, {0x31, 5}, {0x37, 21}}) {
        report(static_cast<std::uint8_t>(id), static_cast<std::uint8_t>(size), false);
    }
    d.push_back(0xc0);
    return d;
}

// Maps 0x20 to 0x1E, since 0x20 - 0x17 = 0x09 and 0x09 ^ 0x17 = 0x1E. Arithmetic wraps in eight
// bits.
std::uint8_t scramble(int value) {
    return static_cast<std::uint8_t>(((value - 0x17) & 0xff) ^ 0x17);
}

} // namespace

// Shared by this object and the hooks; unplug() clears its device pointer, which is how the hooks
// learn the remote is gone.
struct EmulatedWiiRemote::Link : TUmockdevLink<EmulatedWiiRemote> {};

// The umockdev signal handlers (they run on umockdev's own thread).
struct WiiRemoteHooks {
    // Takes the link's mutex only for the check; ioctl() then answers from constants and never
    // touches the device.
    static bool gone(gpointer data) {
        const auto shared = TUmockdevLink<EmulatedWiiRemote>::of(data);
        const std::lock_guard lock(shared->mutex);
        return shared->device == nullptr;
    }

    // Answers the three hidraw information requests from the emulation. Every other request gets
    // EINVAL, and after unplug() every request gets ENODEV.
    static gboolean ioctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer data) {
        const unsigned long request = umockdev_ioctl_client_get_request(client);
        if (gone(data)) {
            umockdev_ioctl_client_complete(client, -1, ENODEV);
            return TRUE;
        }
        UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
        if (request == HIDIOCGRDESCSIZE) {
            const IoctlDataRef size{umockdev_ioctl_data_resolve(arg, 0, sizeof(int), nullptr)};
            // The descriptor is rebuilt on every call: 6 + 12 * 18 + 1 = 223 bytes.
            const int value = static_cast<int>(reportDescriptor().size());
            std::memcpy(size.data->data, &value, sizeof value);
            umockdev_ioctl_client_complete(client, 0, 0);
        } else if (request == HIDIOCGRDESC) {
            const IoctlDataRef descriptor{
                umockdev_ioctl_data_resolve(arg, 0, sizeof(hidraw_report_descriptor), nullptr)};
            const std::vector<std::uint8_t> bytes = reportDescriptor();
            // The whole struct is copied, zeroed tail included, so the caller sees nothing left
            // over from earlier calls.
            hidraw_report_descriptor value{};
            value.size = static_cast<__u32>(bytes.size());
            std::memcpy(value.value, bytes.data(), bytes.size());
            std::memcpy(descriptor.data->data, &value, sizeof value);
            umockdev_ioctl_client_complete(client, 0, 0);
        } else if (request == HIDIOCGRAWINFO) {
            const IoctlDataRef info{umockdev_ioctl_data_resolve(arg, 0, sizeof(hidraw_devinfo), nullptr)};
            const hidraw_devinfo value{5 /* BUS_BLUETOOTH */, 0x057e, 0x0306};
            std::memcpy(info.data->data, &value, sizeof value);
            umockdev_ioctl_client_complete(client, 0, 0);
        } else {
            umockdev_ioctl_client_complete(client, -1, EINVAL);
        }
        return TRUE;
    }

    // Reads go to the FIFO, but not once the remote is gone.
    static gboolean read(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer data) {
        if (!gone(data)) {
            return FALSE;
        }
        umockdev_ioctl_client_complete(client, -1, ENODEV);
        return TRUE;
    }

    static gboolean write(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer data) {
        UMockdevIoctlData* buffer = umockdev_ioctl_client_get_arg(client);
        // The bytes are copied before the link's mutex is taken. One write() is one report.
        const EmulatedWiiRemote::Report report(buffer->data, buffer->data + buffer->data_len);
        const auto shared = TUmockdevLink<EmulatedWiiRemote>::of(data);
        const std::lock_guard lock(shared->mutex);
        if (shared->device == nullptr) {
            umockdev_ioctl_client_complete(client, -1, ENODEV);
            return TRUE;
        }
        // onWrite() takes mutex_ while the link's mutex is held; unplug() never holds both at
        // once.
        shared->device->onWrite(report);
        // Completes with the full length, so every write the code under test makes counts as fully
        // sent.
        umockdev_ioctl_client_complete(client, static_cast<long>(report.size()), 0);
        return TRUE;
    }
};

// The number picks the node, minor, hid sequence and link name: 0 gives /dev/hidraw0, hci0:256 and
// a hid suffix of .0001.
EmulatedWiiRemote::EmulatedWiiRemote(int number, std::string name, std::uint16_t productId)
    : node_("/dev/hidraw" + std::to_string(number)), link_(std::make_shared<Link>()) {
    char product[8];
    // Four uppercase hex digits, so 0x0306 becomes "0306"; the buffer also holds the terminator.
    std::snprintf(product, sizeof product, "%04X", productId);
    const std::string raw = "hidraw" + std::to_string(number);
    const std::string sequence = std::to_string(number + 1);
    const std::string connection = "/devices/pci0000:00/0000:00:14.0/usb1/1-7/1-7:1.0/bluetooth/hci0/hci0:" +
                                   std::to_string(256 + number);
    const std::string hid = connection + "/0005:057E:" + product + ".000" + sequence;
    const std::string hidraw = hid + "/hidraw/" + raw;
    const std::string address = "00:1f:32:aa:bb:0" + std::to_string(number % 10);
    // Three records separated by blank lines: the Bluetooth link, the hid device with the remote's
    // driver and IDs, and the hidraw node with its device numbers.
    const std::string record =
        "P: " + connection + "\nE: SUBSYSTEM=bluetooth\nE: DEVTYPE=link\n\n" + "P: " + hid +
        "\nE: SUBSYSTEM=hid\nE: DRIVER=wiimote\nE: HID_ID=0005:0000057E:0000" + product +
        "\nE: HID_NAME=" + name + "\nE: HID_PHYS=00:1a:7d:da:71:13\nE: HID_UNIQ=" + address +
        "\nE: MODALIAS=hid:b0005g0000v0000057Ep0000" + product + "\n\n" + "P: " + hidraw + "\nN: " + raw +
        "\nE: SUBSYSTEM=hidraw\nE: DEVNAME=" + node_ + "\nE: MAJOR=" + std::to_string(kHidrawMajor) +
        "\nE: MINOR=" + std::to_string(number) + "\nA: dev=" + std::to_string(kHidrawMajor) + ":" +
        std::to_string(number) + "\n";
    // Kept so unplug() can hand them back to the testbed.
    sysfsDevices_ = {"/sys" + hidraw, "/sys" + hid, "/sys" + connection};

    testbed_ = DeviceTestbed::shared();
    // attach() creates the node file, which the FIFO replaces below, so this call must come first:
    // unlink() fails if the node is missing.
    handler_ = Link::attach(*testbed_, node_, link_, this,
                            {
                                {"handle-ioctl", G_CALLBACK(&WiiRemoteHooks::ioctl)},
                                {"handle-read", G_CALLBACK(&WiiRemoteHooks::read)},
                                {"handle-write", G_CALLBACK(&WiiRemoteHooks::write)},
                            },
                            record);

    // umockdev backs the node with a pty, a stream of bytes; hidraw hands out one report per read.
    // A FIFO in packet mode does: each write is one packet, each read takes one.
    const std::string fifo = testbed_->rootDir() + node_;
    if (::unlink(fifo.c_str()) != 0 || ::mkfifo(fifo.c_str(), 0666) != 0) {
        throw std::runtime_error("cannot put a FIFO in place of " + node_ + ": " + std::strerror(errno));
    }
    // O_RDWR keeps both ends of the FIFO open, so the open does not wait for a reader and reports
    // stay buffered while no reader has it open.
    fifoFd_ = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    // F_SETFL replaces the status flags, so O_NONBLOCK is repeated next to O_DIRECT, the flag that
    // puts a pipe in packet mode.
    if (fifoFd_ < 0 || ::fcntl(fifoFd_, F_SETFL, O_NONBLOCK | O_DIRECT) != 0) {
        throw std::runtime_error("cannot open " + fifo + " in packet mode: " + std::strerror(errno));
    }
    // Each packet takes a page of the pipe, which has 16: hidraw keeps 64 reports for a reader that
    // falls behind, as a busy machine's may, and so does this node.
    if (::fcntl(fifoFd_, F_SETPIPE_SZ, kHidrawBufferedReports * 4096) < 0) {
        throw std::runtime_error("cannot make room for " + std::to_string(kHidrawBufferedReports) +
                                 " reports in " + fifo + ": " + std::strerror(errno));
    }
    // Started last, once fifoFd_ is valid and the hooks are attached.
    service_ = std::thread([this] { serviceLoop(); });
}

EmulatedWiiRemote::~EmulatedWiiRemote() {
    // Run first, so no hook reaches this object while its members are destroyed.
    unplug();
    g_object_unref(static_cast<UMockdevIoctlBase*>(handler_));
}

void EmulatedWiiRemote::unplug() {
    {
        const std::lock_guard lock(mutex_);
        if (unplugged_) {
            return;
        }
        unplugged_ = true;
        // unplugged_ makes unplug() idempotent; stopping_ ends serviceLoop().
        stopping_ = true;
    }
    changed_.notify_all();
    // Joining before close() ensures deliver() never writes to a closed descriptor.
    service_.join();
    {
        const std::lock_guard lock(link_->mutex);
        // From here on the hooks answer ENODEV. A write hook still inside onWrite() holds this
        // mutex, so this step waits for it to finish.
        link_->device = nullptr;
    }
    // A reader waiting for the next report wakes up and finds the device gone, as hidraw's readers do.
    const std::uint8_t wake = 0;
    [[maybe_unused]] const ssize_t ignored = ::write(fifoFd_, &wake, 1);
    ::close(fifoFd_);
    testbed_->releaseNode(node_, sysfsDevices_);
}

std::vector<EmulatedWiiRemote::Report> EmulatedWiiRemote::written() const {
    const std::lock_guard lock(mutex_);
    return written_;
}

void EmulatedWiiRemote::clearWritten() {
    const std::lock_guard lock(mutex_);
    written_.clear();
}

// Returns the first recorded report that matches, or an empty Report if none matched before the
// timeout.
EmulatedWiiRemote::Report EmulatedWiiRemote::waitForWritten(const std::function<bool(const Report&)>& match,
                                                            std::chrono::milliseconds timeout) const {
    Report found;
    waitUntil(
        [&] {
            // written() takes mutex_ itself, so done() must run unlocked, unlike the base class's
            // waitUntil().
            for (const Report& report : written()) {
                if (match(report)) {
                    found = report;
                    return true;
                }
            }
            return false;
        },
        timeout);
    return found;
}

bool EmulatedWiiRemote::waitUntil(const std::function<bool()>& done,
                                  std::chrono::milliseconds timeout) const {
    const auto deadline = Clock::now() + timeout;
    while (!done()) {
        if (Clock::now() >= deadline) {
            return false;
        }
        // Waits at most kWaitRecheck per round, so a notification that comes between the check and
        // the wait costs no more than one interval.
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, kWaitRecheck);
    }
    return true;
}

int EmulatedWiiRemote::leds() const {
    const std::lock_guard lock(mutex_);
    return leds_;
}

bool EmulatedWiiRemote::rumble() const {
    const std::lock_guard lock(mutex_);
    return rumble_;
}

int EmulatedWiiRemote::mode() const {
    const std::lock_guard lock(mutex_);
    return mode_;
}

EmulatedWiiRemote::Scrambling EmulatedWiiRemote::nunchukScrambling() const {
    const std::lock_guard lock(mutex_);
    return scrambling_;
}

int EmulatedWiiRemote::reportsSent() const {
    const std::lock_guard lock(mutex_);
    return reportsSent_;
}

void EmulatedWiiRemote::setAnswersReads(bool on) {
    const std::lock_guard lock(mutex_);
    answersReads_ = on;
}

void EmulatedWiiRemote::setButtons(std::uint16_t buttons) {
    const std::lock_guard lock(mutex_);
    buttons_ = buttons;
    // Outside streaming, a change queues one data report in the current mode; with mode 0 (none
    // chosen, or reset by a status report) nothing is sent.
    if (mode_ != 0 && !streaming_) {
        queueLocked(dataReportLocked());
    }
}

void EmulatedWiiRemote::setAccelerometer(int x, int y, int z) {
    const std::lock_guard lock(mutex_);
    accel_ = {x, y, z};
    // A 0x30 report carries only the buttons, so accelerometer changes there queue nothing.
    if (mode_ != 0 && mode_ != 0x30 && !streaming_) {
        queueLocked(dataReportLocked());
    }
}

void EmulatedWiiRemote::setNunchuk(int joystickX, int joystickY, int x, int y, int z, int buttons) {
    const std::lock_guard lock(mutex_);
    nunchuk_ = {joystickX, joystickY, x, y, z, buttons};
    // Only 0x37 reports carry nunchuk bytes.
    if (mode_ == 0x37 && !streaming_) {
        queueLocked(dataReportLocked());
    }
}

void EmulatedWiiRemote::plugNunchuk(bool plugged) {
    const std::lock_guard lock(mutex_);
    nunchukPlugged_ = plugged;
    // Plugging or unplugging resets the extension setup, so the code under test must redo its
    // register writes before nunchuk data shows.
    scrambling_ = Scrambling::none;
    plainHalfDone_ = false;
    queueLocked(statusReportLocked());
}

void EmulatedWiiRemote::setStreaming(bool on) {
    const std::lock_guard lock(mutex_);
    streaming_ = on;
    // Wakes serviceLoop() so it recomputes its wait deadline.
    changed_.notify_all();
}

void EmulatedWiiRemote::sendReport(Report report) {
    const std::lock_guard lock(mutex_);
    // A status report clears the mode at once; serviceLoop() clears it again when the report goes
    // out.
    if (!report.empty() && report[0] == 0x20) {
        mode_ = 0;
    }
    queueLocked(std::move(report));
}

// Callers hold mutex_.
void EmulatedWiiRemote::queueLocked(Report report) {
    outgoing_.push_back(std::move(report));
    changed_.notify_all();
}

EmulatedWiiRemote::Report EmulatedWiiRemote::statusReportLocked() const {
    // LEDs in the high nibble, 0x02 when the extension is plugged: LED pattern 1 with a nunchuk
    // gives 0x12.
    const auto flags = static_cast<std::uint8_t>((leds_ << 4) | (nunchukPlugged_ ? 0x02 : 0));
    return {0x20, static_cast<std::uint8_t>(buttons_ >> 8), static_cast<std::uint8_t>(buttons_), flags, 0, 0,
            0xc0};
}

// Mode 0x30 gives 3 bytes, 0x31 adds three accelerometer bytes for 6, and 0x37 adds ten 0xff and
// six nunchuk bytes for 22. Values keep only their low eight bits.
EmulatedWiiRemote::Report EmulatedWiiRemote::dataReportLocked() const {
    Report report{static_cast<std::uint8_t>(mode_), static_cast<std::uint8_t>(buttons_ >> 8),
                  static_cast<std::uint8_t>(buttons_)};
    if (mode_ == 0x30) {
        return report;
    }
    for (const int value : accel_) {
        report.push_back(static_cast<std::uint8_t>(value));
    }
    if (mode_ == 0x37) {
        report.insert(report.end(), 10, 0xff); // no infrared points in view
        for (const int value : nunchuk_) {
            // Until the extension setup completes, or with nothing plugged, all six nunchuk bytes
            // read 0xff; zeroKey sends them through scramble(), plain sends them as they are.
            if (!nunchukPlugged_ || scrambling_ == Scrambling::none) {
                report.push_back(0xff);
            } else {
                report.push_back(scrambling_ == Scrambling::zeroKey ? scramble(value)
                                                                    : static_cast<std::uint8_t>(value));
            }
        }
    }
    return report;
}

void EmulatedWiiRemote::onWrite(const Report& report) {
    const std::lock_guard lock(mutex_);
    // Every write is recorded, even one too short to act on.
    written_.push_back(report);
    changed_.notify_all();
    if (report.size() < 2) {
        return;
    }
    // Bit 0 of byte 1 sets rumble in every output report, whatever its ID.
    rumble_ = (report[1] & 0x01) != 0;
    const auto address = [&] {
        // Bytes 2 to 4 in big-endian order; evaluated only after a size check of at least 7 bytes.
        return (report[2] << 16) | (report[3] << 8) | report[4];
    };
    switch (report[0]) {
    case 0x11:
        leds_ = report[1] >> 4;
        break;
    case 0x12:
        // Modes other than these three are ignored and get no reply.
        if (report.size() >= 3 && (report[2] == 0x30 || report[2] == 0x31 || report[2] == 0x37)) {
            mode_ = report[2];
            queueLocked(dataReportLocked());
        }
        break;
    case 0x15:
        mode_ = 0;
        queueLocked(statusReportLocked());
        break;
    case 0x16: {
        if (report.size() < 7) {
            break;
        }
        const int at = address();
        // Bit 0x04 of byte 1 together with an address in the 0xa4xxxx range selects the extension
        // registers.
        const bool extensionRegister = (report[1] & 0x04) != 0 && (at & 0xff0000) == 0xa40000;
        std::uint8_t error = 0;
        // Error 7 when no extension is plugged; every other write is acknowledged with error 0.
        if (extensionRegister && !nunchukPlugged_) {
            error = 7;
        } else if (extensionRegister && at == 0xa40040 && report[6] == 0x00) {
            scrambling_ = Scrambling::zeroKey;
        } else if (extensionRegister && at == 0xa400f0 && report[6] == 0x55) {
            plainHalfDone_ = true;
        } else if (extensionRegister && at == 0xa400fb && report[6] == 0x00 && plainHalfDone_) {
            scrambling_ = Scrambling::plain;
        }
        queueLocked({0x22, static_cast<std::uint8_t>(buttons_ >> 8), static_cast<std::uint8_t>(buttons_),
                     0x16, error});
        break;
    }
    case 0x17: {
        // With answersReads_ off, reads are recorded but never answered.
        if (report.size() < 7 || !answersReads_) {
            break;
        }
        const int at = address();
        const int size = (report[5] << 8) | report[6];
        Report reply{0x21, static_cast<std::uint8_t>(buttons_ >> 8), static_cast<std::uint8_t>(buttons_),
                     0,    static_cast<std::uint8_t>(at >> 8),       static_cast<std::uint8_t>(at)};
        // Only a memory read (bit 0x04 clear) at 0x0016 of exactly the calibration length is
        // served; byte 3 carries the length minus one in its high nibble, so 7 bytes would give
        // 0x60.
        if ((report[1] & 0x04) == 0 && at == 0x0016 && size == static_cast<int>(kCalibration.size())) {
            reply[3] = static_cast<std::uint8_t>((size - 1) << 4);
            for (const std::uint8_t byte : kCalibration) {
                reply.push_back(byte);
            }
        } else {
            // Any other read is answered with 0x08 in byte 3 and no data.
            reply[3] = 0x08;
        }
        // Padded to the 22 bytes the descriptor gives report 0x21.
        reply.resize(22, 0);
        queueLocked(reply);
        break;
    }
    default:
        break;
    }
}

// Holds mutex_ except while writing to the FIFO. Queued reports go out first, one per round,
// before any streamed report is made.
void EmulatedWiiRemote::serviceLoop() {
    auto nextStreamed = Clock::now();
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        if (!outgoing_.empty()) {
            const Report report = outgoing_.front();
            outgoing_.pop_front();
            // Once a status report goes out, the mode is 0, so streaming and the setters send
            // nothing until the code under test picks a mode again.
            if (!report.empty() && report[0] == 0x20) {
                mode_ = 0;
            }
            // Counted before deliver(), so reports lost to a full pipe are counted too.
            ++reportsSent_;
            // Unlocked during the write so hooks and setters are not held up by it.
            lock.unlock();
            deliver(report);
            lock.lock();
            changed_.notify_all();
            continue;
        }
        if (streaming_ && mode_ != 0 && Clock::now() >= nextStreamed) {
            nextStreamed = Clock::now() + kReportPeriod;
            // Goes through outgoing_ so the branch above counts and delivers it on the next round.
            outgoing_.push_back(dataReportLocked());
            continue;
        }
        // Sleeps until the next stream slot, or four recheck intervals when not streaming;
        // queueLocked(), setStreaming() and unplug() wake it early.
        changed_.wait_until(lock, streaming_ && mode_ != 0 ? nextStreamed : Clock::now() + kWaitRecheck * 4);
    }
}

void EmulatedWiiRemote::deliver(const Report& report) {
    // A full pipe means nobody reads: the report is lost, as hidraw loses what its readers leave.
    [[maybe_unused]] const ssize_t ignored = ::write(fifoFd_, report.data(), report.size());
}

} // namespace quillon::testbed
