#include "ErrorLog.h"

#include "AppPaths.h"
#include "FileLock.h"
#include "QuillonError.h"
#include "SharedConstants.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

namespace quillon {

namespace {

// Keeps two threads from appending at the same time and dropping one entry.
std::mutex logMutex;

std::string shortDate() {
    const std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    char text[64];
    // The user's locale decides the format, as for other dates the desktop shows.
    std::strftime(text, sizeof text, "%x", &local);
    return text;
}

} // namespace

void writeErrorLog(const std::string& message) {
    const std::lock_guard lock(logMutex);
    const std::string fileName = GetAppDirectory() + ERROR_LOG_FILENAME;
    const std::string entry =
        "-------------------------------------\r\n" + shortDate() + "\r\n>>>> " + message + "\r\n\r\n";
    // Appended, never rewritten: a failed or interrupted write cannot cost the earlier entries, and the
    // lock keeps another instance's entry from landing inside this one.
    const TFileLock otherProcesses(fileName);
    const int fd = ::open(fileName.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        throw EFileError("(writeErrorLog) Unable to open the error log " + fileName + ": " +
                         std::strerror(errno) + ".");
    }
    size_t written = 0;
    int error = 0;
    while (written < entry.size()) {
        const ssize_t count = ::write(fd, entry.data() + written, entry.size() - written);
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            error = errno;
            break;
        }
        written += static_cast<size_t>(count);
    }
    ::close(fd);
    if (error != 0) {
        throw EFileError("(writeErrorLog) Unable to write the error log " + fileName + ": " +
                         std::strerror(error) + ".");
    }
}

} // namespace quillon
