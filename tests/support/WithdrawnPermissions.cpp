/*
 * Reads the calling thread's capability sets, sets or clears the two file-permission override bits
 * and writes them back. WithdrawnPermissions narrows a path's mode for its lifetime and, under
 * root, also switches the effective override off until destruction.
 */
#include "WithdrawnPermissions.h"

#include <linux/capability.h>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace quillon::testbed {

namespace {

constexpr unsigned kOverrideBits = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);

// Through the system calls, as the C library has no wrapper.
template <typename Change> bool changeCapabilities(Change change) {
    // Pid 0 in the header means the calling thread. Both capabilities are numbered below 32, so
    // only the first 32-bit word is changed.
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
    if (::syscall(SYS_capget, &header, data) != 0) {
        return false;
    }
    change(data[0]);
    return ::syscall(SYS_capset, &header, data) == 0;
}

} // namespace

bool setFileAccessOverride(bool on) {
    return changeCapabilities([on](__user_cap_data_struct& set) {
        set.effective = on ? (set.effective | kOverrideBits) : (set.effective & ~kOverrideBits);
    });
}

bool dropFileAccessOverrideForGood() {
    return changeCapabilities([](__user_cap_data_struct& set) {
        set.effective &= ~kOverrideBits;
        // Clearing them from the permitted set too means setFileAccessOverride(true) can no longer
        // turn them back on.
        set.permitted &= ~kOverrideBits;
        set.inheritable &= ~kOverrideBits;
    });
}

WithdrawnPermissions::WithdrawnPermissions(std::string path, mode_t kept) : path_(std::move(path)) {
    struct stat info {};
    if (::stat(path_.c_str(), &info) != 0) {
        throw std::runtime_error("no such file or folder: " + path_);
    }
    mode_ = info.st_mode & 07777;
    ::chmod(path_.c_str(), mode_ & kept);
    if (::geteuid() == 0) {
        overrideDropped_ = setFileAccessOverride(false);
        if (!overrideDropped_) {
            ::chmod(path_.c_str(), mode_);
            throw std::runtime_error("cannot give up root's file access override");
        }
    }
}

WithdrawnPermissions::~WithdrawnPermissions() {
    if (overrideDropped_) {
        setFileAccessOverride(true);
    }
    ::chmod(path_.c_str(), mode_);
}

} // namespace quillon::testbed
