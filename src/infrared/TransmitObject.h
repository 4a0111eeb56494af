#pragma once

#include <cstdint>
#include <string>

namespace quillon {

class TCommandDetails;
class TInfraredDevice;
class TRobosapienCommands;

// The one way a robot command becomes an infrared transmission: applies the command's repeat count
// and wait time and hands it to the device found at start-up. Without a device nothing is sent and
// nothing fails. Used from the main thread and the playback thread; the device's sender thread
// serialises the requests.
class TTransmitObject {
public:
    TTransmitObject(TInfraredDevice* device, const TRobosapienCommands& commands);

    // waitTimeMs 0 takes the command's default; a repeatOverride other than 0 replaces its count.
    void sendCommandToRobot(const TCommandDetails* command, int waitTimeMs, int repeatOverride);
    void sendCommandToRobotByName(const std::string& name, int repeatOverride);
    void sendCommandToRobotBySpecialUsageLabel(const std::string& label, int repeatOverride);
    void sendStopCommand();
    void sendClearCommand();
    // A command may follow soon: a transmitter that takes time to get ready starts now.
    void wakeAhead();
    void sendInteger(int32_t value, int repeatCount, int durationMs);
    // False when sendInteger would send nothing: no transmitter, or one that only knows its code table.
    bool canSendInteger() const;

    TInfraredDevice* device() const { return device_; }

private:
    TInfraredDevice* device_;
    const TRobosapienCommands& commands_;
};

} // namespace quillon
