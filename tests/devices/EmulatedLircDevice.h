#pragma once

#include "IrFrameDecoder.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <linux/lirc.h>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quillon::testbed {

class DeviceTestbed;

// One write() the code under test made on an emulated LIRC device.
struct LircWrite {
    std::chrono::steady_clock::time_point time;
    std::vector<std::uint32_t> durations; // microseconds, pulse first
    std::uint32_t carrierHz = 0;          // the carrier set at the time
    std::uint32_t dutyCyclePercent = 0;
    int error = 0; // the errno it was refused with; 0 when it was sent
};

// A Linux kernel infrared device /dev/lircN in the shared DeviceTestbed, answering as the kernel's
// lirc_dev does for a device with the given features:
//  - LIRC_GET_FEATURES; LIRC_SET_SEND_CARRIER and LIRC_SET_SEND_DUTY_CYCLE (ENOTTY without the
//    matching feature, EINVAL for 0 or a duty cycle outside 1-99); LIRC_SET_TRANSMITTER_MASK;
//    LIRC_GET_SEND_MODE and LIRC_SET_SEND_MODE (pulse only); anything else ENOTTY;
//  - write(): EINVAL on a device that cannot send, for a byte count that is not an odd number of
//    32-bit values, more than 1024 values, a zero duration or more than 500 ms in all; otherwise
//    the durations are captured with the carrier of that moment and, like the kernel, the call
//    returns only once they would have been sent (unless setBlockingWrites(false)).
// Accepted writes are decoded back into robot frames with IrFrameDecoder.
//
// The code under test must run in the test's process, under umockdev-wrapper. The emulation must
// outlive the code under test that has the node open.
class EmulatedLircDevice {
public:
    using Clock = std::chrono::steady_clock;

    // What an mceusb-class transceiver offers: it sends and receives, with settable carrier, duty
    // cycle and emitters.
    static constexpr std::uint32_t kTransceiver =
        LIRC_CAN_SEND_PULSE | LIRC_CAN_SET_SEND_CARRIER | LIRC_CAN_SET_SEND_DUTY_CYCLE |
        LIRC_CAN_SET_TRANSMITTER_MASK | LIRC_CAN_REC_MODE2 | LIRC_CAN_SET_REC_TIMEOUT;
    // A GPIO LED through gpio-ir-tx: it sends, and takes a carrier and duty cycle.
    static constexpr std::uint32_t kGpioTransmitter =
        LIRC_CAN_SEND_PULSE | LIRC_CAN_SET_SEND_CARRIER | LIRC_CAN_SET_SEND_DUTY_CYCLE;
    // A receiver only (a TV card's or a laptop's infrared port).
    static constexpr std::uint32_t kReceiver = LIRC_CAN_REC_MODE2 | LIRC_CAN_SET_REC_TIMEOUT;
    static constexpr std::uint32_t kDefaultCarrierHz = 38'000;
    static constexpr std::uint32_t kDefaultDutyCyclePercent = 50;

    explicit EmulatedLircDevice(std::string node = "/dev/lirc0", std::uint32_t features = kTransceiver);
    EmulatedLircDevice(const EmulatedLircDevice&) = delete;
    EmulatedLircDevice& operator=(const EmulatedLircDevice&) = delete;
    ~EmulatedLircDevice();

    const std::string& node() const { return node_; }
    // The pty that stands for the node in the test bed (to change its owner or mode).
    const std::string& backingPath() const { return backingPath_; }

    // On (the default): write() returns once its durations have passed, as the kernel's does.
    void setBlockingWrites(bool blocking);
    // Every following write() fails with this errno (0: none).
    void setWriteError(int error);

    std::vector<LircWrite> writes() const;
    // Robot frames decoded from the writes that were sent, each with the time of its write().
    std::vector<ReceivedFrame> frames() const;
    bool waitForFrames(std::size_t count, std::chrono::milliseconds timeout) const;
    bool waitForWrites(std::size_t count, std::chrono::milliseconds timeout) const;
    void clearWrites();

    std::uint32_t carrierHz() const;
    std::uint32_t dutyCyclePercent() const;
    // Every ioctl request, in order.
    std::vector<unsigned long> ioctls() const;
    int openCount() const;

private:
    struct Link;
    struct PendingWrite;
    friend struct LircHooks;

    void onConnect();
    // The ioctl's result and errno; `value` is its 32-bit argument, updated for requests that read.
    std::pair<int, int> onIoctl(unsigned long request, std::uint32_t& value);
    // The errno a write is refused with, or 0; records it either way.
    int onWrite(const std::uint8_t* data, std::size_t size, Clock::time_point time, Clock::duration& sending);
    void complete(void* client, long result, Clock::time_point at);
    void completionLoop();
    bool waitUntil(std::chrono::milliseconds timeout, const std::function<bool()>& done) const;

    std::string node_;
    std::string backingPath_;
    std::vector<std::string> sysfsDevices_;
    std::shared_ptr<DeviceTestbed> testbed_;
    std::shared_ptr<Link> link_;
    void* handler_ = nullptr;

    // Guards everything below.
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    const std::uint32_t features_;
    std::uint32_t carrierHz_ = kDefaultCarrierHz;
    std::uint32_t dutyCyclePercent_ = kDefaultDutyCyclePercent;
    bool blocking_ = true;
    int writeError_ = 0;
    std::vector<LircWrite> writes_;
    std::vector<unsigned long> ioctls_;
    int openCount_ = 0;
    // Writes whose callers are still blocked, completed by completer_ when their time is up.
    std::vector<std::unique_ptr<PendingWrite>> pending_;
    bool stopping_ = false;
    std::thread completer_;
};

} // namespace quillon::testbed
