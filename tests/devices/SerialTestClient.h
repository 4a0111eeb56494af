#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <termios.h>
#include <vector>

namespace quillon::testbed {

// The code-under-test side of an emulated port in the emulations' own tests: opens the node and
// uses the real termios calls, ioctl(), read() and write(), as a program would.
class SerialTestClient {
public:
    explicit SerialTestClient(const std::string& node);
    SerialTestClient(const SerialTestClient&) = delete;
    SerialTestClient& operator=(const SerialTestClient&) = delete;
    ~SerialTestClient();

    bool isOpen() const { return fd_ >= 0; }
    // errno of a failed open.
    int openError() const { return openError_; }
    int fd() const { return fd_; }

    // Raw 8N1 (plus `extraFlags` in c_cflag) at `speed`.
    bool setRaw(speed_t speed, tcflag_t extraFlags = 0);
    bool write(const std::vector<std::uint8_t>& bytes);
    // What arrives within `timeout`, at most `max` bytes.
    std::vector<std::uint8_t> read(std::size_t max, std::chrono::milliseconds timeout);
    // TIOCMGET, or -1.
    int modemLines() const;
    bool setModemLines(int lines, bool on);
    bool assignModemLines(int lines);

private:
    int fd_ = -1;
    int openError_ = 0;
};

// The first line of a sysfs attribute file ("" when it cannot be read), as a program that identifies an
// adapter reads it.
std::string sysfsAttribute(const std::string& path);

} // namespace quillon::testbed
