#pragma once

#include "EmulatedSerialPort.h"

namespace quillon::testbed {

// A serial port with nothing attached: it takes what is written, never answers, and its input
// lines stay off (CTS does not follow RTS).
class EmptySerialPort : public EmulatedSerialPort {
public:
    explicit EmptySerialPort(std::string node = "/dev/ttyS0", std::optional<UsbIdentity> usb = std::nullopt);
    ~EmptySerialPort() override;
};

} // namespace quillon::testbed
