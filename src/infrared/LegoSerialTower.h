#pragma once

#include "InfraredDevice.h"
#include "SerialPort.h"

#include <memory>
#include <string>

namespace quillon {

class TLegoSendCommandThread;

// A LEGO serial infrared tower: the program draws the robot's waveform itself on the serial line.
class TLegoSerialTower : public TInfraredDevice {
public:
    // Probes /dev/ttyS0..7, then /dev/ttyUSB0..7 (skipping USB-UIRTs), and remembers the first tower;
    // only onlyPort when one is given (the user's setting).
    static bool initDevice(const std::string& onlyPort = {});
    // 1 when a tower answers on the port, else the negative number of the step that failed.
    static int probe(const std::string& portPath);
    // The port detection found, empty before; tests may set it.
    static std::string detectedPort;

    explicit TLegoSerialTower(const std::string& robotName);
    ~TLegoSerialTower() override;

    void transmit(const std::string& commandName, int repeatCount, int durationMs) override;
    void sendInteger(int32_t value, int repeatCount, int durationMs) override;
    bool canSendInteger() const override { return true; }
    std::string primaryFilenameID() const override { return "lego-serial"; }
    std::string deviceID() const override { return "Lego Serial Tower: " + port_.path(); }
    void Clear() override;
    void wakeAhead() override;
    bool waitUntilIdle(std::chrono::milliseconds timeout) override;
    std::string lastFailure() const override;

protected:
    // A robot code (8 or 12 bits) of the same frame length as the table's first code: the robot
    // of one table listens for one length, and the tower would send any number it is given.
    void checkCode(const std::string& code) const override;

private:
    void openLegoSerialTower(const std::string& portPath);

    TSerialPort port_;
    std::unique_ptr<TLegoSendCommandThread> sender_;
};

} // namespace quillon
