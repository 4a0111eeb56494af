/*
 * Wraps one POSIX serial file descriptor. open takes the port exclusively and leaves it local and
 * blocking; configure and setReadTimeout then set the line and read behaviour. The modem-line,
 * write, drain and read calls all work on that descriptor. A failing step stores errno through
 * fail() right after the failing system call, so lastError() gives that step's error.
 */
#include "SerialPort.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace quillon {

TSerialPort::~TSerialPort() {
    close();
}

bool TSerialPort::fail() {
    // Must run before any other system call, which could overwrite errno.
    lastError_ = errno;
    return false;
}

bool TSerialPort::open(const std::string& path) {
    close();
    path_ = path;
    // A blocking open() waits for a carrier when an earlier user of the port turned CLOCAL off, and a
    // port with nothing attached never shows one: open non-blocking, make the line local, then block.
    fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (fd_ < 0) {
        return fail();
    }
    const auto exclusiveLocalBlocking = [this] {
        termios settings{};
        // TIOCEXCL asks the kernel to refuse further opens of the port while this descriptor holds
        // it; close() lifts it again with TIOCNXCL.
        if (::ioctl(fd_, TIOCEXCL) != 0 || ::tcgetattr(fd_, &settings) != 0) {
            return false;
        }
        settings.c_cflag |= CLOCAL;
        const int flags = ::fcntl(fd_, F_GETFL);
        return ::tcsetattr(fd_, TCSANOW, &settings) == 0 && flags != -1 &&
               ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK) == 0;
    };
    if (!exclusiveLocalBlocking()) {
        // errno is recorded before close(), whose own system calls could change it.
        fail();
        close();
        return false;
    }
    return true;
}

void TSerialPort::close() {
    if (fd_ >= 0) {
        ::ioctl(fd_, TIOCNXCL);
        ::close(fd_);
        fd_ = -1;
    }
}

bool TSerialPort::configure(int baud) {
    termios settings{};
    if (::tcgetattr(fd_, &settings) != 0) {
        return fail();
    }
    cfmakeraw(&settings);
    // CREAD turns the receiver on; with CSTOPB and PARENB cleared on top of cfmakeraw's 8-bit
    // character size, the line runs 8N1.
    settings.c_cflag |= CLOCAL | CREAD;
    settings.c_cflag &= ~(CRTSCTS | CSTOPB | PARENB);
    settings.c_iflag &= ~(IXON | IXOFF | IXANY);
    // Only 115200 and 38400 are matched; any other rate, such as 9600, sets 1200 baud.
    const speed_t speed = baud == 115200 ? B115200 : baud == 38400 ? B38400 : B1200;
    if (::cfsetispeed(&settings, speed) != 0 || ::cfsetospeed(&settings, speed) != 0 ||
        ::tcsetattr(fd_, TCSANOW, &settings) != 0) {
        return fail();
    }
    return true;
}

bool TSerialPort::setReadTimeout(std::chrono::milliseconds readTimeout) {
    termios settings{};
    if (::tcgetattr(fd_, &settings) != 0) {
        return fail();
    }
    settings.c_cc[VMIN] = 0;
    // VTIME counts tenths of a second and is rounded up, so 250 ms becomes 3 (300 ms), and
    // anything over 25.5 s is capped at 255. With VMIN 0, a read returns 0 bytes once that time
    // passes, and a 0 ms timeout makes it return at once.
    settings.c_cc[VTIME] = static_cast<cc_t>(std::min<long long>(255, (readTimeout.count() + 99) / 100));
    if (::tcsetattr(fd_, TCSANOW, &settings) != 0) {
        return fail();
    }
    return true;
}

bool TSerialPort::setRTS(bool on) {
    int bits = TIOCM_RTS;
    // TIOCMBIS raises the RTS line and TIOCMBIC lowers it.
    if (::ioctl(fd_, on ? TIOCMBIS : TIOCMBIC, &bits) != 0) {
        return fail();
    }
    return true;
}

bool TSerialPort::getCTS(bool& on) {
    int bits = 0;
    if (::ioctl(fd_, TIOCMGET, &bits) != 0) {
        return fail();
    }
    // On failure, `on` is left as it was.
    on = (bits & TIOCM_CTS) != 0;
    return true;
}

bool TSerialPort::writeAll(const uint8_t* data, size_t count) {
    while (count > 0) {
        const ssize_t written = ::write(fd_, data, count);
        if (written < 0) {
            // Interrupted and would-block writes are retried from the same position.
            if (errno == EINTR || errno == EAGAIN) {
                continue;
            }
            return fail();
        }
        data += written;
        count -= static_cast<size_t>(written);
    }
    return true;
}

bool TSerialPort::drain() {
    if (::tcdrain(fd_) != 0) {
        return fail();
    }
    return true;
}

long TSerialPort::readSome(uint8_t* data, size_t count) {
    size_t total = 0;
    while (total < count) {
        const ssize_t got = ::read(fd_, data + total, count - total);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            fail();
            // Bytes already read sit in data but are not counted when -1 is returned.
            return -1;
        }
        if (got == 0) {
            break; // the read time-out passed
        }
        total += static_cast<size_t>(got);
    }
    return static_cast<long>(total);
}

} // namespace quillon
