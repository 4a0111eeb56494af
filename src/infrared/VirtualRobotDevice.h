#pragma once

#include "PulseDevice.h"
#include "PulseSendCommandThread.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace quillon {

// A frame as the virtual robot received it.
struct TVirtualRobotFrame {
    std::chrono::steady_clock::time_point time;
    // Nothing when the durations are no robot frame.
    std::optional<TRobotIrCode> code;
    // The command the robot takes the code for: the code table's first entry with it (the robot
    // cannot tell "Sleep" from "Stop" when both send the same code). Empty when no entry has it.
    std::string commandName;
    uint32_t carrierHz = 0;
    // 0 for a request's first frame, counting up on its repeats.
    int frameIndex = 0;
};

// Whoever shows what the virtual robot receives.
class TVirtualRobotListener {
public:
    virtual ~TVirtualRobotListener() = default;
    // Called on the sender thread, for every frame; removeListener waits for a call under way.
    virtual void frameReceived(const TVirtualRobotFrame& frame) = 0;
};

// A robot on the screen instead of in the room: it takes the frames a Linux infrared device would
// send (the "lirc" code table, through the same sender thread) and decodes each one back into a
// robot code as the robot's receiver would, so what it shows also proves the code tables.
class TVirtualRobotDevice : public TPulseDevice, private TPulseSink {
public:
    static constexpr const char* kDeviceID = "Virtual Robot";

    explicit TVirtualRobotDevice(const std::string& robotName);
    ~TVirtualRobotDevice() override;

    std::string deviceID() const override { return kDeviceID; }

    void addListener(TVirtualRobotListener* listener);
    void removeListener(TVirtualRobotListener* listener);
    // The command the robot takes a code for, empty for a code no command sends.
    std::string commandForCode(const TRobotIrCode& code) const;

private:
    void sendFrame(const TPulseCode& code, int frameIndex) override;

    // Robot code and bit count to command name; read-only after creation.
    std::map<std::pair<uint32_t, int>, std::string> commandsByCode_;
    // Guards listeners_; held while they are called.
    std::mutex listenersMutex_;
    std::vector<TVirtualRobotListener*> listeners_;
};

} // namespace quillon
