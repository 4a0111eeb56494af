#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace quillon::uuirt {

// The transceiver's serial line: raw 8N1 with RTS/CTS. We ask for 38400 baud; the kernel's FTDI
// driver maps that to the device's own rate. Reads wait with poll() so every wait has a deadline.
class UirtSerialPort {
public:
    using Milliseconds = std::chrono::milliseconds;

    // Nothing on failure, with the system's errno in `error`.
    static std::optional<UirtSerialPort> open(const std::string& node, int& error);

    UirtSerialPort(UirtSerialPort&& other) noexcept;
    UirtSerialPort& operator=(UirtSerialPort&& other) noexcept;
    UirtSerialPort(const UirtSerialPort&) = delete;
    UirtSerialPort& operator=(const UirtSerialPort&) = delete;
    ~UirtSerialPort();

    const std::string& node() const { return node_; }

    bool write(std::span<const std::uint8_t> bytes);
    // Up to `max` bytes: the first within `first`, each further one within `next` of the previous.
    std::vector<std::uint8_t> read(std::size_t max, Milliseconds first, Milliseconds next);
    // What is waiting now, without waiting.
    std::vector<std::uint8_t> takePending();
    // Reads until `silence` passes without a byte, for at most `limit`; returns the count discarded.
    std::size_t drainUntilSilent(Milliseconds silence, Milliseconds limit);

private:
    UirtSerialPort(int fd, std::string node);
    bool waitReadable(Milliseconds timeout);

    int fd_ = -1;
    std::string node_;
};

} // namespace quillon::uuirt
