#pragma once

#include "InfraredDevice.h"

#include <memory>
#include <string>

namespace quillon {

class TPulseSendCommandThread;
class TPulseSink;

// A transmitter that takes its frames as pulse and space durations, from the robot's "lirc" code
// table (see TPulseCode): the Linux kernel's infrared devices and the virtual robot. The derived
// device is the sink its sender thread writes the frames to.
class TPulseDevice : public TInfraredDevice {
public:
    ~TPulseDevice() override;

    void transmit(const std::string& commandName, int repeatCount, int durationMs) override;
    std::string primaryFilenameID() const override { return "lirc"; }
    void Clear() override;
    bool waitUntilIdle(std::chrono::milliseconds timeout) override;
    std::string lastFailure() const override;

protected:
    TPulseDevice();
    // Starts the sender thread on the derived device's sink, once that is ready for frames.
    void startSender(TPulseSink& sink);
    // Derived destructors call it first, so that no frame reaches a device being taken apart.
    void stopSender();

private:
    std::unique_ptr<TPulseSendCommandThread> sender_;
};

} // namespace quillon
