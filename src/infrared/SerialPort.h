#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

namespace quillon {

// A serial port through POSIX termios. Every call returns false on failure with errno kept in
// lastError(), so callers can report the step that failed.
class TSerialPort {
public:
    TSerialPort() = default;
    ~TSerialPort();
    TSerialPort(const TSerialPort&) = delete;
    TSerialPort& operator=(const TSerialPort&) = delete;

    // Read and write, and no other process may open it while we hold it. The line is made local
    // (CLOCAL), so opening never waits for a carrier.
    bool open(const std::string& path);
    void close();
    bool isOpen() const { return fd_ >= 0; }
    const std::string& path() const { return path_; }
    int lastError() const { return lastError_; }

    // Raw 8N1 at the given rate (1200 or 115200), no flow control, XON/XOFF off.
    bool configure(int baud);
    // Reads return after readTimeout when fewer bytes came.
    bool setReadTimeout(std::chrono::milliseconds readTimeout);
    bool setRTS(bool on);
    bool getCTS(bool& on);
    // Writes everything, retrying short writes; false on an error.
    bool writeAll(const uint8_t* data, size_t count);
    // Waits until everything written has left the port.
    bool drain();
    // Reads up to count bytes within the read time-out; the count read, or -1 on an error.
    long readSome(uint8_t* data, size_t count);

private:
    bool fail();

    int fd_ = -1;
    std::string path_;
    int lastError_ = 0;
};

} // namespace quillon
