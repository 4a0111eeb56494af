/*
 * Owns the transceiver's serial descriptor: open configures the line, and the destructor or
 * move-assignment closes it. The descriptor is non-blocking, so write and the read helpers wait
 * with poll, each against a deadline. read gathers a reply with first-byte and between-byte
 * timeouts, and takePending empties what is already buffered. drainUntilSilent repeats
 * waitReadable and takePending to discard stale input until the line goes quiet.
 */
#include "UirtSerialPort.h"

#include "DriverTrace.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>
#include <utility>

namespace quillon::uuirt {

namespace {

// A write that cannot go on for this long means the device stopped taking data (CTS low).
constexpr std::chrono::milliseconds kWriteTimeout{1000};

// A passed deadline gives a negative count, which poll would treat as waiting forever, so it
// becomes 0: one check without waiting.
int toPollTimeout(std::chrono::milliseconds timeout) {
    return timeout.count() < 0 ? 0 : static_cast<int>(timeout.count());
}

} // namespace

std::optional<UirtSerialPort> UirtSerialPort::open(const std::string& node, int& error) {
    // O_NONBLOCK makes read and write return EAGAIN instead of blocking, so every wait here goes
    // through poll; O_NOCTTY keeps the device from becoming the controlling terminal.
    const int fd = ::open(node.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = errno;
        trace("cannot open " + node + ": errno " + std::to_string(error));
        return std::nullopt;
    }
    // Built before the checks below, so each failing return closes the descriptor through the
    // destructor.
    UirtSerialPort port(fd, node);
    termios settings{};
    if (::tcgetattr(fd, &settings) != 0) {
        error = errno;
        trace(node + " is not a terminal: errno " + std::to_string(error));
        return std::nullopt;
    }
    ::cfmakeraw(&settings);
    settings.c_cflag &= ~static_cast<tcflag_t>(CSIZE | CSTOPB | PARENB);
    settings.c_cflag |= CS8 | CLOCAL | CREAD | CRTSCTS;
    settings.c_cc[VMIN] = 0;
    settings.c_cc[VTIME] = 0;
    if (::cfsetispeed(&settings, B38400) != 0 || ::cfsetospeed(&settings, B38400) != 0 ||
        ::tcsetattr(fd, TCSANOW, &settings) != 0) {
        error = errno;
        trace("cannot set the line of " + node + ": errno " + std::to_string(error));
        return std::nullopt;
    }
    return port;
}

UirtSerialPort::UirtSerialPort(int fd, std::string node) : fd_(fd), node_(std::move(node)) {}

UirtSerialPort::UirtSerialPort(UirtSerialPort&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), node_(std::move(other.node_)) {}

UirtSerialPort& UirtSerialPort::operator=(UirtSerialPort&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = std::exchange(other.fd_, -1);
        node_ = std::move(other.node_);
    }
    return *this;
}

UirtSerialPort::~UirtSerialPort() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

// Short writes continue from where they stopped and EINTR retries. On EAGAIN or a zero return it
// waits up to kWriteTimeout for room; false means an error or an expired wait, with part of the
// data possibly sent.
bool UirtSerialPort::write(std::span<const std::uint8_t> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::write(fd_, bytes.data() + done, bytes.size() - done);
        if (written > 0) {
            done += static_cast<std::size_t>(written);
            continue;
        }
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written < 0 && errno != EAGAIN) {
            trace("write failed: errno " + std::to_string(errno));
            return false;
        }
        pollfd waiter{fd_, POLLOUT, 0};
        if (::poll(&waiter, 1, toPollTimeout(kWriteTimeout)) <= 0) {
            trace("the device takes no more data");
            return false;
        }
    }
    return true;
}

bool UirtSerialPort::waitReadable(Milliseconds timeout) {
    // The deadline is fixed once, so a poll interrupted by a signal retries with only the time
    // left.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        pollfd waiter{fd_, POLLIN, 0};
        const auto left =
            std::chrono::duration_cast<Milliseconds>(deadline - std::chrono::steady_clock::now());
        const int ready = ::poll(&waiter, 1, toPollTimeout(left));
        if (ready > 0) {
            return (waiter.revents & POLLIN) != 0;
        }
        if (ready == 0 || errno != EINTR) {
            return false;
        }
    }
}

std::vector<std::uint8_t> UirtSerialPort::read(std::size_t max, Milliseconds first, Milliseconds next) {
    std::vector<std::uint8_t> bytes;
    while (bytes.size() < max) {
        // For example, with first 500 ms and next 50 ms, it waits up to 500 ms for any byte, then
        // stops at max bytes or after 50 ms without more.
        if (!waitReadable(bytes.empty() ? first : next)) {
            break;
        }
        std::uint8_t buffer[64];
        const std::size_t want = std::min(sizeof buffer, max - bytes.size());
        const ssize_t got = ::read(fd_, buffer, want);
        if (got > 0) {
            bytes.insert(bytes.end(), buffer, buffer + got);
        } else if (got == 0 || (errno != EAGAIN && errno != EINTR)) {
            break;
        }
    }
    return bytes;
}

std::vector<std::uint8_t> UirtSerialPort::takePending() {
    std::vector<std::uint8_t> bytes;
    std::uint8_t buffer[64];
    ssize_t got = 0;
    // Stops at the first read returning 0 or -1; with the non-blocking descriptor that includes
    // EAGAIN once nothing is left.
    while ((got = ::read(fd_, buffer, sizeof buffer)) > 0) {
        bytes.insert(bytes.end(), buffer, buffer + got);
    }
    return bytes;
}

std::size_t UirtSerialPort::drainUntilSilent(Milliseconds silence, Milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::size_t discarded = 0;
    // The limit is checked only between reads, so the total can exceed it by up to one silence
    // wait.
    while (std::chrono::steady_clock::now() < deadline && waitReadable(silence)) {
        const std::size_t got = takePending().size();
        if (got == 0) {
            break;
        }
        discarded += got;
    }
    return discarded;
}

} // namespace quillon::uuirt
