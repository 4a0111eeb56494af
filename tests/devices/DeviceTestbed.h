#pragma once

#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace quillon::testbed {

// The umockdev test bed that every emulated device of a process shares: a temporary sysfs tree
// and /dev that the preloaded libumockdev-preload shows to the code under test instead of the
// real ones. The process must run under umockdev-wrapper (the test's CMake sets that up).
//
// While it exists, the serial nodes /dev/ttyS0-7 and /dev/ttyUSB0-7 and the infrared nodes
// /dev/lirc0-7 that no emulation occupies cannot be opened (open fails with EISDIR), so tests never
// touch the host's own devices.
// A node can carry one emulation per test bed lifetime: umockdev cannot create a node twice.
class DeviceTestbed {
public:
    // Made on first use, removed with its folder when the last holder lets go.
    static std::shared_ptr<DeviceTestbed> shared();

    DeviceTestbed(const DeviceTestbed&) = delete;
    DeviceTestbed& operator=(const DeviceTestbed&) = delete;
    ~DeviceTestbed();

    const std::string& rootDir() const { return rootDir_; }

    // Makes `node` free for an emulation; throws std::logic_error when it was used before.
    void claimNode(const std::string& node);
    // Adds devices described in umockdev's record format (P:, N:, E:, A:, L: lines).
    void addRecord(const std::string& record);
    // The pty master behind an emulated tty node.
    int masterFd(const std::string& node) const;
    // Routes the node's ioctl(), read() and write() calls to `handler` (a UMockdevIoctlBase).
    void attachIoctl(const std::string& node, void* handler);
    // Takes the node's devices away (sysfs paths, children first) and makes the node unusable again.
    void releaseNode(const std::string& node, const std::vector<std::string>& sysfsPaths);

private:
    struct Testbed;

    DeviceTestbed();
    void maskNode(const std::string& node) const;

    std::unique_ptr<Testbed> testbed_;
    std::string rootDir_;
    mutable std::mutex mutex_;
    std::set<std::string> usedNodes_;
};

} // namespace quillon::testbed
