#pragma once

#include <optional>
#include <string>

namespace quillon::uuirt {

// The USB-UIRT is an FTDI serial adapter (USB 0403:f850) that the kernel exposes as /dev/ttyUSBn.
// Looks through sysfs, in port-number order, for the first ttyUSB whose USB device has that id,
// and gives its /dev node.
std::optional<std::string> findUsbUirtNode();

} // namespace quillon::uuirt
