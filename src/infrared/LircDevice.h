#pragma once

#include "PulseDevice.h"
#include "PulseSendCommandThread.h"

#include <cstdint>
#include <string>

namespace quillon {

// A Linux kernel infrared transmitter (/dev/lircN: a GPIO LED, an mceusb-class transceiver, ...):
// each frame is one write() of microsecond durations at the robot's carrier.
class TLircDevice : public TPulseDevice, private TPulseSink {
public:
    static constexpr int kDeviceCount = 8;
    static constexpr uint32_t kDutyCyclePercent = 50;
    static constexpr const char* kUdevRule = "KERNEL==\"lirc[0-9]*\", SUBSYSTEM==\"lirc\", TAG+=\"uaccess\"";

    enum class TProbeResult { transmitter, missing, noAccess, busy, receiveOnly, notLirc };
    struct TProbe {
        TProbeResult result = TProbeResult::missing;
        uint32_t features = 0;
        // What the trace says of the device.
        std::string detail;
    };

    // Opens the node, asks for its features and closes it again.
    static TProbe probe(const std::string& path);
    // Probes /dev/lirc0..7 and remembers the first transmitter. Devices the user may not open are
    // skipped, each adding a noAccessMessage paragraph to `accessProblems`.
    static bool initDevice(std::string& accessProblems);
    // Names the device, its group and the udev rule that gives the desktop user access.
    static std::string noAccessMessage(const std::string& path);
    // The device detection found, empty before; tests may set it.
    static std::string detectedPath;

    // Opens the detected device; raises EDeviceUnplugged when it has gone since detection.
    explicit TLircDevice(const std::string& robotName);
    ~TLircDevice() override;

    std::string deviceID() const override { return "Linux infrared: " + path_; }

private:
    void sendFrame(const TPulseCode& code, int frameIndex) override;
    void setCarrier(uint32_t hertz);

    std::string path_;
    int fd_ = -1;
    uint32_t features_ = 0;
    // The carrier the device was last given; the sender thread's own.
    uint32_t carrierHz_ = 0;
};

} // namespace quillon
