#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct hid_device_;

namespace quillon {

// A HID device as enumeration finds it.
struct THidDeviceInfo {
    std::string path; // the hidraw node
    uint16_t vendorId = 0;
    uint16_t productId = 0;
    uint16_t release = 0;
    std::string manufacturer;
    std::string product;
    std::string serial;

    // The product name, or "Device VID=%.4x PID=%.4x" without one; " (Serial=...)" when there is one.
    std::string displayName() const;
};

// One input report as a device's read thread got it (report ID first), or the read error that
// ended the thread.
struct THidInputReport {
    std::string path;
    std::vector<uint8_t> bytes;
    bool failed = false;
    int errorCode = 0;
    std::string errorText;
};

class THidDevice;

// The HID devices of the system through hidapi (hidraw): enumeration, arrivals and removals found by
// enumerating again, and devices opened for reading and writing. Each open device has a read thread
// of its own; the reports queue up here and the owner's thread takes them (takeReports), after the
// wake-up call tells it that some are waiting. Everything but the read threads belongs to the owner's
// thread.
class THidController {
public:
    // wake runs on a read thread whenever reports begin to wait; it must not block.
    explicit THidController(std::function<void()> wake);
    ~THidController();
    THidController(const THidController&) = delete;
    THidController& operator=(const THidController&) = delete;

    struct TChanges {
        std::vector<THidDeviceInfo> arrived;
        std::vector<THidDeviceInfo> removed;
        bool any() const { return !arrived.empty() || !removed.empty(); }
    };
    // Enumerates again; what came and went since the last time. A device that went away is closed.
    TChanges refresh();
    const std::vector<THidDeviceInfo>& devices() const { return devices_; }

    // Opens a device for reading and writing and starts its read thread (already open: nothing);
    // false, with the system's reason, when it cannot be opened.
    bool open(const std::string& path, std::string& reason);
    void close(const std::string& path);
    bool isOpen(const std::string& path) const;
    // Writes one output report (ID first); false, with the reason and errno, when it fails.
    bool write(const std::string& path, const std::vector<uint8_t>& report, std::string& reason, int& code);

    // The reports read since the last call, oldest first.
    std::vector<THidInputReport> takeReports();

private:
    void queue(THidInputReport report);

    std::function<void()> wake_;
    std::vector<THidDeviceInfo> devices_;
    std::map<std::string, std::unique_ptr<THidDevice>> open_;

    std::mutex queueMutex_; // guards queue_, filled by the read threads
    std::vector<THidInputReport> queue_;
};

} // namespace quillon
