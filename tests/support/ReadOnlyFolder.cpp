#include "ReadOnlyFolder.h"

#include <linux/capability.h>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace quillon::testbed {

namespace {

// The calling thread's CAP_DAC_OVERRIDE in its effective set, on or off; false when it cannot be
// changed. Through the system calls, as the C library has no wrapper.
bool setDacOverride(bool on) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
    if (::syscall(SYS_capget, &header, data) != 0) {
        return false;
    }
    const unsigned bit = 1u << CAP_DAC_OVERRIDE;
    data[0].effective = on ? (data[0].effective | bit) : (data[0].effective & ~bit);
    return ::syscall(SYS_capset, &header, data) == 0;
}

} // namespace

ReadOnlyFolder::ReadOnlyFolder(std::string path) : path_(std::move(path)) {
    struct stat info {};
    if (::stat(path_.c_str(), &info) != 0) {
        throw std::runtime_error("no such folder: " + path_);
    }
    mode_ = info.st_mode & 07777;
    ::chmod(path_.c_str(), mode_ & ~0222u);
    if (::geteuid() == 0) {
        overrideDropped_ = setDacOverride(false);
        if (!overrideDropped_) {
            ::chmod(path_.c_str(), mode_);
            throw std::runtime_error("cannot give up CAP_DAC_OVERRIDE");
        }
    }
}

ReadOnlyFolder::~ReadOnlyFolder() {
    if (overrideDropped_) {
        setDacOverride(true);
    }
    ::chmod(path_.c_str(), mode_);
}

} // namespace quillon::testbed
