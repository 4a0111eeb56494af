#include "EmptySerialPort.h"

namespace quillon::testing {

EmptySerialPort::EmptySerialPort(std::string node, std::optional<UsbIdentity> usb)
    : EmulatedSerialPort(std::move(node), std::move(usb)) {}

EmptySerialPort::~EmptySerialPort() {
    shutDown();
}

} // namespace quillon::testing
