/*
 * Reads the calling thread's capability sets with capget, lets a lambda edit the first 32-bit
 * word, then writes them back with capset. False if either call fails.
 */
#include "FileAccessOverride.h"

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace quillon::testbed {

namespace {

// Both capability numbers are below 32, so only data[0] needs changing.
constexpr unsigned kOverrideBits = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);

// Through the system calls, as the C library has no wrapper.
template <typename Change> bool changeCapabilities(Change change) {
    // Pid 0 in the header means the calling thread.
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
        // The kernel allows no effective bit outside the permitted set, so turning the override on
        // fails once it has been dropped for good.
        set.effective = on ? (set.effective | kOverrideBits) : (set.effective & ~kOverrideBits);
    });
}

bool dropFileAccessOverrideForGood() {
    return changeCapabilities([](__user_cap_data_struct& set) {
        set.effective &= ~kOverrideBits;
        set.permitted &= ~kOverrideBits;
        set.inheritable &= ~kOverrideBits;
    });
}

} // namespace quillon::testbed
