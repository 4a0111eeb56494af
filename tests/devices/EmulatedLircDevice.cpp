/*
 * Emulates a Linux LIRC transmitter on /dev/lircN under the shared umockdev test bed. The
 * constructor describes an rc device and its lirc child in sysfs, attaches handlers, and starts a
 * completion thread. LircHooks run on umockdev's thread and reach the device through a shared Link
 * whose pointer the destructor clears. They pass ioctls and writes to onIoctl and onWrite, which
 * check them against the kernel's rules and record them under mutex_. A blocking write is answered
 * only after its pulses would have gone out: complete() queues it, completionLoop finishes it when
 * due, and changed_ wakes any waiters.
 */
#include "EmulatedLircDevice.h"

#include "DeviceTestbed.h"
#include "UmockdevLink.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <stdexcept>
#include <umockdev.h>
#include <unistd.h>

namespace quillon::testbed {

namespace {

// The kernel's limits on one write: LIRCBUF_SIZE values and IR_MAX_DURATION in all.
constexpr std::size_t kMaxValues = 1024;
// The limit applies to the sum of all durations in one write, in microseconds.
constexpr std::uint64_t kMaxMicroseconds = 500'000;
// rc-core's lirc devices get a dynamic major; this is a usual one.
constexpr int kLircMajor = 239;

// Accepts only "/dev/lirc" followed by one or two digits: "/dev/lirc3" gives 3, while
// "/dev/lirc123" or "/dev/lircX" throw invalid_argument.
int nodeNumber(const std::string& node) {
    const std::string prefix = "/dev/lirc";
    // Clamping the start keeps substr from throwing when the node is shorter than the prefix.
    const std::string digits = node.substr(std::min(node.size(), prefix.size()));
    if (node.compare(0, prefix.size(), prefix) != 0 || digits.empty() || digits.size() > 2 ||
        !std::all_of(digits.begin(), digits.end(), [](unsigned char c) { return c >= '0' && c <= '9'; })) {
        throw std::invalid_argument("emulated LIRC devices live on /dev/lircN, not " + node);
    }
    return std::stoi(digits);
}

} // namespace

struct EmulatedLircDevice::Link : TUmockdevLink<EmulatedLircDevice> {};

// A write whose answer is held back until due. result is what the writer's write() returns.
struct EmulatedLircDevice::PendingWrite {
    Clock::time_point due;
    UMockdevIoctlClient* client; // one reference held until completed
    long result;
};

// The umockdev signal handlers (they run on umockdev's own thread).
struct LircHooks {
    // Runs when a process opens the node. The device may already be destroyed, so its pointer is
    // checked under the link's mutex.
    static void connected(UMockdevIoctlBase*, UMockdevIoctlClient*, gpointer data) {
        const auto shared = TUmockdevLink<EmulatedLircDevice>::of(data);
        const std::lock_guard lock(shared->mutex);
        if (shared->device != nullptr) {
            shared->device->onConnect();
        }
    }

    static gboolean ioctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer data) {
        const unsigned long request = umockdev_ioctl_client_get_request(client);
        // Every LIRC request carries a pointer to one 32-bit value.
        const IoctlDataRef value{umockdev_ioctl_data_resolve(umockdev_ioctl_client_get_arg(client), 0,
                                                             sizeof(std::uint32_t), nullptr)};
        if (value.data == nullptr) {
            umockdev_ioctl_client_complete(client, -1, EFAULT);
            return TRUE;
        }
        std::uint32_t argument = 0;
        std::memcpy(&argument, value.data->data, sizeof argument);
        // Stays EIO when the device has gone before the request arrives.
        std::pair<int, int> outcome{-1, EIO};
        {
            const auto shared = TUmockdevLink<EmulatedLircDevice>::of(data);
            const std::lock_guard lock(shared->mutex);
            if (shared->device != nullptr) {
                outcome = shared->device->onIoctl(request, argument);
            }
        }
        // The argument is copied back so GET requests hand their value to the caller.
        std::memcpy(value.data->data, &argument, sizeof argument);
        umockdev_ioctl_client_complete(client, outcome.first, outcome.second);
        return TRUE;
    }

    static gboolean write(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer data) {
        // The time is taken before locking, so the record shows when the write arrived.
        const auto time = EmulatedLircDevice::Clock::now();
        UMockdevIoctlData* buffer = umockdev_ioctl_client_get_arg(client);
        const auto size = static_cast<std::size_t>(buffer->data_len);
        const auto shared = TUmockdevLink<EmulatedLircDevice>::of(data);
        const std::lock_guard lock(shared->mutex);
        if (shared->device == nullptr) {
            umockdev_ioctl_client_complete(client, -1, EIO);
            return TRUE;
        }
        EmulatedLircDevice::Clock::duration sending{};
        const int error = shared->device->onWrite(buffer->data, size, time, sending);
        if (error != 0) {
            umockdev_ioctl_client_complete(client, -1, error);
        } else {
            // On success the write returns its byte count, at arrival plus the sending time. That
            // sending time is zero unless writes block.
            shared->device->complete(client, static_cast<long>(size), time + sending);
        }
        return TRUE;
    }
};

EmulatedLircDevice::EmulatedLircDevice(std::string node, std::uint32_t features)
    : node_(std::move(node)), link_(std::make_shared<Link>()), features_(features) {
    const int number = nodeNumber(node_);
    const std::string name = "lirc" + std::to_string(number);
    const std::string rc = "/devices/virtual/rc/rc" + std::to_string(number);
    const std::string lirc = rc + "/" + name;
    // Two records separated by a blank line: the rc parent with its protocols attribute, then the
    // lirc child with its node. For /dev/lirc2 these are rc2 and rc2/lirc2 with dev=239:2.
    const std::string record = "P: " + rc + "\nE: SUBSYSTEM=rc\nA: protocols=lirc\\n\n\n" + "P: " + lirc +
                               "\nN: " + name + "\nE: SUBSYSTEM=lirc\nE: DEVNAME=" + node_ +
                               "\nE: MAJOR=" + std::to_string(kLircMajor) +
                               "\nE: MINOR=" + std::to_string(number) +
                               "\nA: dev=" + std::to_string(kLircMajor) + ":" + std::to_string(number) + "\n";
    // Children come first, the order releaseNode removes them in.
    sysfsDevices_ = {"/sys" + lirc, "/sys" + rc};

    testbed_ = DeviceTestbed::shared();
    handler_ = Link::attach(*testbed_, node_, link_, this,
                            {
                                {"client-connected", G_CALLBACK(&LircHooks::connected)},
                                {"handle-ioctl", G_CALLBACK(&LircHooks::ioctl)},
                                {"handle-write", G_CALLBACK(&LircHooks::write)},
                            },
                            record);
    char target[PATH_MAX] = {};
    // Keeps the link target when the node is a symlink in the test bed, otherwise the node's own
    // path. The size minus one leaves the zeroed buffer terminated.
    if (::readlink((testbed_->rootDir() + node_).c_str(), target, sizeof target - 1) > 0) {
        backingPath_ = target;
    } else {
        backingPath_ = testbed_->rootDir() + node_;
    }
    // The thread starts last, once every member it reads is set.
    completer_ = std::thread([this] { completionLoop(); });
}

// Clearing the link first stops the hooks from reaching this object. Stopping the thread then
// completes every pending write, and only after that are the node and the handler released.
EmulatedLircDevice::~EmulatedLircDevice() {
    {
        const std::lock_guard lock(link_->mutex);
        link_->device = nullptr;
    }
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    completer_.join();
    testbed_->releaseNode(node_, sysfsDevices_);
    g_object_unref(static_cast<UMockdevIoctlBase*>(handler_));
}

void EmulatedLircDevice::setBlockingWrites(bool blocking) {
    const std::lock_guard lock(mutex_);
    blocking_ = blocking;
}

void EmulatedLircDevice::setWriteError(int error) {
    const std::lock_guard lock(mutex_);
    writeError_ = error;
}

std::vector<LircWrite> EmulatedLircDevice::writes() const {
    const std::lock_guard lock(mutex_);
    return writes_;
}

// Copies the writes through writes() and decodes them outside the lock. Rejected writes give no
// frames.
std::vector<ReceivedFrame> EmulatedLircDevice::frames() const {
    std::vector<ReceivedFrame> frames;
    for (const LircWrite& write : writes()) {
        const std::vector<double> durations(write.durations.begin(), write.durations.end());
        if (write.error == 0) {
            if (const std::optional<DecodedIrCode> decoded = IrFrameDecoder::decode(durations)) {
                frames.push_back(ReceivedFrame{decoded->code, decoded->bitCount, write.time});
            }
        }
    }
    return frames;
}

// Cannot use waitUntil, because frames() locks mutex_ itself. It waits unlocked between checks, so
// it may return up to kWaitRecheck after the deadline.
bool EmulatedLircDevice::waitForFrames(std::size_t count, std::chrono::milliseconds timeout) const {
    const auto deadline = Clock::now() + timeout;
    while (frames().size() < count) {
        if (Clock::now() >= deadline) {
            return false;
        }
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, kWaitRecheck);
    }
    return true;
}

bool EmulatedLircDevice::waitForWrites(std::size_t count, std::chrono::milliseconds timeout) const {
    // Reads writes_ directly, since waitUntil holds mutex_ while it calls the predicate.
    return waitUntil(timeout, [&] { return writes_.size() >= count; });
}

void EmulatedLircDevice::clearWrites() {
    const std::lock_guard lock(mutex_);
    writes_.clear();
}

std::uint32_t EmulatedLircDevice::carrierHz() const {
    const std::lock_guard lock(mutex_);
    return carrierHz_;
}

std::uint32_t EmulatedLircDevice::dutyCyclePercent() const {
    const std::lock_guard lock(mutex_);
    return dutyCyclePercent_;
}

std::vector<unsigned long> EmulatedLircDevice::ioctls() const {
    const std::lock_guard lock(mutex_);
    return ioctls_;
}

int EmulatedLircDevice::openCount() const {
    const std::lock_guard lock(mutex_);
    return openCount_;
}

bool EmulatedLircDevice::waitUntil(std::chrono::milliseconds timeout,
                                   const std::function<bool()>& done) const {
    const auto deadline = Clock::now() + timeout;
    std::unique_lock lock(mutex_);
    while (!done()) {
        const auto now = Clock::now();
        if (now >= deadline) {
            return false;
        }
        // Each wait ends by the deadline or after kWaitRecheck, so conditions that change without
        // a notification are still rechecked.
        changed_.wait_for(lock, std::min<Clock::duration>(kWaitRecheck, deadline - now));
    }
    return true;
}

void EmulatedLircDevice::onConnect() {
    const std::lock_guard lock(mutex_);
    ++openCount_;
    changed_.notify_all();
}

std::pair<int, int> EmulatedLircDevice::onIoctl(unsigned long request, std::uint32_t& value) {
    const std::lock_guard lock(mutex_);
    ioctls_.push_back(request);
    changed_.notify_all();
    const bool sends = (features_ & LIRC_CAN_SEND_PULSE) != 0;
    switch (request) {
    case LIRC_GET_FEATURES:
        value = features_;
        return {0, 0};
    case LIRC_SET_SEND_CARRIER:
        // A feature missing from features_ is answered like an unknown request, with ENOTTY. A
        // zero carrier is invalid.
        if ((features_ & LIRC_CAN_SET_SEND_CARRIER) == 0) {
            return {-1, ENOTTY};
        }
        if (value == 0) {
            return {-1, EINVAL};
        }
        carrierHz_ = value;
        return {0, 0};
    case LIRC_SET_SEND_DUTY_CYCLE:
        if ((features_ & LIRC_CAN_SET_SEND_DUTY_CYCLE) == 0) {
            return {-1, ENOTTY};
        }
        // Only duty cycles from 1 to 99 percent are accepted.
        if (value == 0 || value >= 100) {
            return {-1, EINVAL};
        }
        dutyCyclePercent_ = value;
        return {0, 0};
    case LIRC_SET_TRANSMITTER_MASK:
        if ((features_ & LIRC_CAN_SET_TRANSMITTER_MASK) == 0) {
            return {-1, ENOTTY};
        }
        // Two emitters: a larger mask gets their number back.
        return value > 3 ? std::pair<int, int>{2, 0} : std::pair<int, int>{0, 0};
    case LIRC_GET_SEND_MODE:
        if (!sends) {
            return {-1, ENOTTY};
        }
        // Pulse mode is the only send mode, both reported and accepted.
        value = LIRC_MODE_PULSE;
        return {0, 0};
    case LIRC_SET_SEND_MODE:
        if (!sends) {
            return {-1, ENOTTY};
        }
        return value == LIRC_MODE_PULSE ? std::pair<int, int>{0, 0} : std::pair<int, int>{-1, EINVAL};
    default:
        return {-1, ENOTTY};
    }
}

int EmulatedLircDevice::onWrite(const std::uint8_t* data, std::size_t size, Clock::time_point time,
                                Clock::duration& sending) {
    LircWrite write;
    write.time = time;
    const std::lock_guard lock(mutex_);
    write.carrierHz = carrierHz_;
    write.dutyCyclePercent = dutyCyclePercent_;
    // Counts whole 32-bit values. Leftover bytes are not copied, but they still make the write
    // invalid below.
    const std::size_t count = size / sizeof(std::uint32_t);
    write.durations.resize(count);
    std::memcpy(write.durations.data(), data, count * sizeof(std::uint32_t));
    std::uint64_t total = 0;
    bool zero = false;
    for (const std::uint32_t duration : write.durations) {
        total += duration;
        zero = zero || duration == 0;
    }
    // Kernel rules: the device must send pulses, the size must hold whole values, the count must
    // be odd (it starts and ends with a pulse), there can be at most 1024 values, none zero, and
    // the total must not exceed 500 ms. {9000,4500,560} passes with 14,060 µs. Otherwise the error
    // set by setWriteError applies.
    if ((features_ & LIRC_CAN_SEND_PULSE) == 0 || size % sizeof(std::uint32_t) != 0 || count % 2 == 0 ||
        count > kMaxValues || zero || total > kMaxMicroseconds) {
        write.error = EINVAL;
    } else {
        write.error = writeError_;
    }
    // When blocking, the writer waits as long as the pulses last, 14,060 µs in the example above.
    // When not blocking, it is answered at once.
    sending = blocking_ ? std::chrono::duration_cast<Clock::duration>(std::chrono::microseconds(total))
                        : Clock::duration::zero();
    // Rejected writes are recorded too, together with their error.
    writes_.push_back(write);
    changed_.notify_all();
    return write.error;
}

void EmulatedLircDevice::complete(void* client, long result, Clock::time_point at) {
    auto* ioctlClient = static_cast<UMockdevIoctlClient*>(client);
    {
        const std::lock_guard lock(mutex_);
        // Deferred only while running and when due later. The extra reference keeps the client
        // alive until completionLoop answers it. Otherwise the write is answered here, on
        // umockdev's thread.
        if (!stopping_ && at > Clock::now()) {
            g_object_ref(ioctlClient);
            pending_.push_back(std::make_unique<PendingWrite>(PendingWrite{at, ioctlClient, result}));
            changed_.notify_all();
            return;
        }
    }
    umockdev_ioctl_client_complete(ioctlClient, result, 0);
}

void EmulatedLircDevice::completionLoop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        std::vector<std::unique_ptr<PendingWrite>> due;
        const auto now = Clock::now();
        auto next = Clock::time_point::max();
        for (auto it = pending_.begin(); it != pending_.end();) {
            // Once stopping, every pending write counts as due, so none is left unanswered.
            if (stopping_ || (*it)->due <= now) {
                due.push_back(std::move(*it));
                it = pending_.erase(it);
            } else {
                next = std::min(next, (*it)->due);
                ++it;
            }
        }
        if (!due.empty()) {
            // The lock is dropped around the umockdev calls and retaken before rescanning, since
            // pending_ may have changed in the meantime.
            lock.unlock();
            for (const auto& write : due) {
                umockdev_ioctl_client_complete(write->client, write->result, 0);
                g_object_unref(write->client);
            }
            lock.lock();
            continue;
        }
        // The loop returns only after stopping_ is set and pending_ is empty.
        if (stopping_) {
            return;
        }
        // With nothing pending it sleeps until notified, otherwise until the earliest due time.
        if (next == Clock::time_point::max()) {
            changed_.wait(lock);
        } else {
            changed_.wait_until(lock, next);
        }
    }
}

} // namespace quillon::testbed
