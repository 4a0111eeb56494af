/*
 * An EmulatedSerialPort with no overrides; its own destructor calls shutDown.
 */
#include "EmptySerialPort.h"

namespace quillon::testbed {

EmptySerialPort::EmptySerialPort(std::string node, std::optional<UsbIdentity> usb)
    : EmulatedSerialPort(std::move(node), std::move(usb)) {}

EmptySerialPort::~EmptySerialPort() {
    shutDown();
}

} // namespace quillon::testbed
