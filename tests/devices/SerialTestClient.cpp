/*
 * Drives an emulated port through the system calls a program uses. The constructor opens the node
 * without blocking and keeps the descriptor until destruction. Each method is a thin wrapper that
 * reports success as a bool, or as -1 for the modem lines, and never throws. After a failed open
 * fd_ stays -1, so the wrapped calls fail at the system call.
 */
#include "SerialTestClient.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace quillon::testbed {

SerialTestClient::SerialTestClient(const std::string& node) {
    // O_NOCTTY keeps the port from becoming the controlling terminal, and O_NONBLOCK keeps open()
    // and read() from blocking; read() does its waiting with poll().
    fd_ = ::open(node.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    // errno is saved at once, before any other call can change it.
    openError_ = fd_ < 0 ? errno : 0;
}

SerialTestClient::~SerialTestClient() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

bool SerialTestClient::setRaw(speed_t speed, tcflag_t extraFlags) {
    termios settings{};
    if (::tcgetattr(fd_, &settings) != 0) {
        return false;
    }
    ::cfmakeraw(&settings);
    // CLOCAL ignores the modem status lines and CREAD turns the receiver on; VMIN and VTIME of 0
    // make each read() return at once.
    settings.c_cflag |= CLOCAL | CREAD | extraFlags;
    settings.c_cc[VMIN] = 0;
    settings.c_cc[VTIME] = 0;
    return ::cfsetspeed(&settings, speed) == 0 && ::tcsetattr(fd_, TCSANOW, &settings) == 0;
}

bool SerialTestClient::write(const std::vector<std::uint8_t>& bytes) {
    // A short write counts as a failure.
    return ::write(fd_, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
}

std::vector<std::uint8_t> SerialTestClient::read(std::size_t max, std::chrono::milliseconds timeout) {
    std::vector<std::uint8_t> bytes;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // The time left is computed again on each round, so several partial reads together still end
    // at the one deadline.
    while (bytes.size() < max) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd waiter{fd_, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&waiter, 1, static_cast<int>(left.count())) <= 0) {
            break;
        }
        std::uint8_t buffer[256];
        // Reads no more than are still wanted, at most 256; a failed or empty non-blocking read
        // simply leads to another poll.
        const ssize_t got = ::read(fd_, buffer, std::min(sizeof buffer, max - bytes.size()));
        if (got > 0) {
            bytes.insert(bytes.end(), buffer, buffer + got);
        }
    }
    return bytes;
}

int SerialTestClient::modemLines() const {
    int lines = 0;
    // The line bits are never negative, so -1 marks a failed ioctl.
    return ::ioctl(fd_, TIOCMGET, &lines) == 0 ? lines : -1;
}

bool SerialTestClient::setModemLines(int lines, bool on) {
    // TIOCMBIS and TIOCMBIC change only the given bits; assignModemLines replaces them all.
    return ::ioctl(fd_, on ? TIOCMBIS : TIOCMBIC, &lines) == 0;
}

bool SerialTestClient::assignModemLines(int lines) {
    return ::ioctl(fd_, TIOCMSET, &lines) == 0;
}

std::string sysfsAttribute(const std::string& path) {
    std::ifstream file(path);
    std::string value;
    // Only the first line is kept, and getline drops its newline, so "10c4\n" compares equal to
    // "10c4".
    std::getline(file, value);
    return value;
}

} // namespace quillon::testbed
