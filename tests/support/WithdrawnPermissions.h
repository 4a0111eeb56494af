#pragma once

#include <string>
#include <sys/types.h>

namespace quillon::testbed {

// Turns the calling thread's power to read and write past file permissions (root's CAP_DAC_OVERRIDE
// and CAP_DAC_READ_SEARCH) on or off, so a test run as root meets the permissions a user meets.
// Capabilities belong to threads. False when they cannot be changed.
bool setFileAccessOverride(bool on);
// Gives the power up for good in the calling thread and every thread it starts later.
bool dropFileAccessOverrideForGood();

// While the object lives, a file or folder keeps only the permission bits `kept` of its own, and the
// calling thread gives up root's override, so even a test run as root meets them. Both come back on
// destruction.
class WithdrawnPermissions {
public:
    WithdrawnPermissions(std::string path, mode_t kept);
    ~WithdrawnPermissions();
    WithdrawnPermissions(const WithdrawnPermissions&) = delete;
    WithdrawnPermissions& operator=(const WithdrawnPermissions&) = delete;

private:
    std::string path_;
    mode_t mode_ = 0;
    bool overrideDropped_ = false;
};

} // namespace quillon::testbed
