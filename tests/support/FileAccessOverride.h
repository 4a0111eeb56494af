#pragma once

namespace quillon::testbed {

// Turns the calling thread's power to read and write past file permissions (root's CAP_DAC_OVERRIDE
// and CAP_DAC_READ_SEARCH) on or off, so a test run as root meets the permissions a user meets.
// Capabilities belong to threads. False when they cannot be changed.
bool setFileAccessOverride(bool on);
// Gives the power up for good in the calling thread and every thread it starts later.
bool dropFileAccessOverrideForGood();

} // namespace quillon::testbed
