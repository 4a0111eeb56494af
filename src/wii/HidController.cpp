#include "HidController.h"

#include "TextHelpers.h"
#include "Trace.h"

#include <hidapi/hidapi.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>
#include <utility>

namespace quillon {

namespace {

constexpr size_t kMaxReportBytes = 65;
// How long a read waits before the thread looks at its stop flag again.
constexpr int kReadWaitMs = 100;

std::string utf8(const wchar_t* text) {
    std::string out;
    for (; text != nullptr && *text != 0; ++text) {
        appendUtf8(out, static_cast<char32_t>(*text));
    }
    return out;
}

std::string errorOf(hid_device* device) {
    const std::string text = utf8(hid_error(device));
    return text.empty() ? std::strerror(errno) : text;
}

} // namespace

std::string THidDeviceInfo::displayName() const {
    std::string name = product;
    if (name.empty()) {
        char text[40];
        std::snprintf(text, sizeof text, "Device VID=%.4x PID=%.4x", vendorId, productId);
        name = text;
    }
    if (!serial.empty()) {
        name += " (Serial=" + serial + ")";
    }
    return name;
}

// An open device. hidapi keeps per-handle error state that its read and write calls both change, so
// the read thread and the owner's thread each get a handle of their own on the same node; the
// kernel hands every input report to the reading one.
class THidDevice {
public:
    THidDevice(std::string path, hid_device* reader, hid_device* writer,
               std::function<void(THidInputReport)> deliver)
        : path_(std::move(path)), reader_(reader), writer_(writer), deliver_(std::move(deliver)) {
        thread_ = std::thread([this] { readLoop(); });
    }

    ~THidDevice() {
        stop_ = true;
        thread_.join();
        hid_close(reader_);
        hid_close(writer_);
    }

    bool write(const std::vector<uint8_t>& report, std::string& reason, int& code) {
        errno = 0;
        if (hid_write(writer_, report.data(), report.size()) >= 0) {
            return true;
        }
        code = errno;
        reason = errorOf(writer_);
        return false;
    }

private:
    // The read thread: one report at a time until stopped or the device fails.
    void readLoop() {
        uint8_t buffer[kMaxReportBytes];
        while (!stop_) {
            errno = 0;
            const int got = hid_read_timeout(reader_, buffer, sizeof buffer, kReadWaitMs);
            if (got > 0) {
                deliver_({path_, std::vector<uint8_t>(buffer, buffer + got), false, 0, {}});
            } else if (got < 0) {
                const int code = errno != 0 ? errno : EIO;
                deliver_({path_, {}, true, code, errorOf(reader_)});
                return;
            }
        }
    }

    const std::string path_;
    hid_device* const reader_; // the read thread's alone
    hid_device* const writer_; // the owner's thread's alone
    const std::function<void(THidInputReport)> deliver_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

THidController::THidController(std::function<void()> wake) : wake_(std::move(wake)) {
    // hidapi's set-up is not thread-safe: done once here, before any read thread exists.
    hid_init();
}

THidController::~THidController() {
    open_.clear();
}

THidController::TChanges THidController::refresh() {
    std::vector<THidDeviceInfo> found;
    hid_device_info* list = hid_enumerate(0, 0);
    for (const hid_device_info* info = list; info != nullptr; info = info->next) {
        THidDeviceInfo device;
        device.path = info->path != nullptr ? info->path : "";
        device.vendorId = info->vendor_id;
        device.productId = info->product_id;
        device.release = info->release_number;
        device.manufacturer = utf8(info->manufacturer_string);
        device.product = utf8(info->product_string);
        device.serial = utf8(info->serial_number);
        found.push_back(device);
    }
    hid_free_enumeration(list);
    // hidapi lists a device once per top-level usage: one entry per node is enough here.
    std::stable_sort(found.begin(), found.end(),
                     [](const auto& a, const auto& b) { return a.path < b.path; });
    found.erase(std::unique(found.begin(), found.end(),
                            [](const auto& a, const auto& b) { return a.path == b.path; }),
                found.end());

    const auto contains = [](const std::vector<THidDeviceInfo>& list, const THidDeviceInfo& device) {
        return std::any_of(list.begin(), list.end(), [&](const THidDeviceInfo& other) {
            return other.path == device.path && other.vendorId == device.vendorId &&
                   other.productId == device.productId && other.serial == device.serial;
        });
    };
    TChanges changes;
    for (const THidDeviceInfo& device : found) {
        if (!contains(devices_, device)) {
            changes.arrived.push_back(device);
        }
    }
    for (const THidDeviceInfo& device : devices_) {
        if (!contains(found, device)) {
            changes.removed.push_back(device);
            close(device.path);
        }
    }
    devices_ = std::move(found);
    return changes;
}

bool THidController::open(const std::string& path, std::string& reason) {
    if (isOpen(path)) {
        return true;
    }
    errno = 0;
    hid_device* reader = hid_open_path(path.c_str());
    if (reader == nullptr) {
        reason = errno != 0 ? std::strerror(errno) : utf8(hid_error(nullptr));
        return false;
    }
    hid_device* writer = hid_open_path(path.c_str());
    if (writer == nullptr) {
        reason = errno != 0 ? std::strerror(errno) : utf8(hid_error(nullptr));
        hid_close(reader);
        return false;
    }
    open_[path] = std::make_unique<THidDevice>(path, reader, writer,
                                               [this](THidInputReport report) { queue(std::move(report)); });
    trace("hid", "opened " + path);
    return true;
}

void THidController::close(const std::string& path) {
    if (open_.erase(path) > 0) {
        trace("hid", "closed " + path);
    }
}

bool THidController::isOpen(const std::string& path) const {
    return open_.count(path) > 0;
}

bool THidController::write(const std::string& path, const std::vector<uint8_t>& report, std::string& reason,
                           int& code) {
    const auto device = open_.find(path);
    if (device == open_.end()) {
        reason = "the device is not open";
        code = EBADF;
        return false;
    }
    return device->second->write(report, reason, code);
}

std::vector<THidInputReport> THidController::takeReports() {
    const std::lock_guard lock(queueMutex_);
    return std::exchange(queue_, {});
}

void THidController::queue(THidInputReport report) {
    bool first = false;
    {
        const std::lock_guard lock(queueMutex_);
        first = queue_.empty();
        queue_.push_back(std::move(report));
    }
    // One wake-up per batch: the owner takes everything that waits when it comes.
    if (first) {
        wake_();
    }
}

} // namespace quillon
