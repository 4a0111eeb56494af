#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace quillon {

struct TUsbId {
    uint16_t vendor = 0;
    uint16_t product = 0;
};

inline constexpr TUsbId kUsbUirtId{0x0403, 0xF850};

// The USB device a tty ("ttyUSB0") hangs off, read from sysfs; nothing for a tty that is not on USB.
std::optional<TUsbId> usbIdOfTty(const std::string& ttyName);

} // namespace quillon
