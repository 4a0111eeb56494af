#include "FileLock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace quillon {

TFileLock::TFileLock(const std::string& fileName) {
    fd_ = ::open((fileName + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ < 0) {
        return;
    }
    while (::flock(fd_, LOCK_EX) != 0) {
        if (errno != EINTR) {
            ::close(fd_);
            fd_ = -1;
            return;
        }
    }
}

TFileLock::~TFileLock() {
    if (fd_ >= 0) {
        // Closing releases the lock.
        ::close(fd_);
    }
}

} // namespace quillon
