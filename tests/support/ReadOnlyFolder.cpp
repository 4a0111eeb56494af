/*
 * Removes the folder's write bits, keeping its old mode, and for root also turns off the thread's
 * permission override. If that fails, the chmod is undone before throwing. The destructor restores
 * both.
 */
#include "ReadOnlyFolder.h"
#include "FileAccessOverride.h"

#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace quillon::testbed {

ReadOnlyFolder::ReadOnlyFolder(std::string path) : path_(std::move(path)) {
    struct stat info {};
    if (::stat(path_.c_str(), &info) != 0) {
        throw std::runtime_error("no such folder: " + path_);
    }
    // Keeps the setuid, setgid, sticky and permission bits: 040755 gives 0755, which is then
    // changed to 0555.
    mode_ = info.st_mode & 07777;
    ::chmod(path_.c_str(), mode_ & ~0222u);
    if (::geteuid() == 0) {
        overrideDropped_ = setFileAccessOverride(false);
        if (!overrideDropped_) {
            ::chmod(path_.c_str(), mode_);
            throw std::runtime_error("cannot give up CAP_DAC_OVERRIDE");
        }
    }
}

ReadOnlyFolder::~ReadOnlyFolder() {
    if (overrideDropped_) {
        setFileAccessOverride(true);
    }
    ::chmod(path_.c_str(), mode_);
}

} // namespace quillon::testbed
