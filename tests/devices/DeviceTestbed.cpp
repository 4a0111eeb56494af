#include "DeviceTestbed.h"

#include <dlfcn.h>
#include <stdexcept>
#include <sys/stat.h>
#include <umockdev.h>
#include <unistd.h>

namespace quillon::testbed {

namespace {

constexpr int kMaskedPortsPerKind = 8;
constexpr int kPreloadDeviceSlots = 50;
constexpr const char* kPreloadName = "libumockdev-preload.so.0";

std::string takeError(GError* error) {
    std::string message = error != nullptr ? error->message : "unknown error";
    g_clear_error(&error);
    return message;
}

} // namespace

#if defined(__SANITIZE_THREAD__)
// GLib hands work between umockdev's worker thread and ours with its own futex-based locks, which
// ThreadSanitizer cannot see; what it reports inside those libraries is not ours to fix.
extern "C" const char* __tsan_default_suppressions() {
    return "race:libumockdev.so\nrace:libglib-2.0.so\nrace:libgio-2.0.so\nrace:libgobject-2.0.so\n";
}
#endif

struct DeviceTestbed::Testbed {
    UMockdevTestbed* bed = umockdev_testbed_new();
    ~Testbed() { g_object_unref(bed); }
};

std::shared_ptr<DeviceTestbed> DeviceTestbed::shared() {
    static std::mutex sharedMutex;
    static std::weak_ptr<DeviceTestbed> current;
    const std::lock_guard lock(sharedMutex);
    std::shared_ptr<DeviceTestbed> bed = current.lock();
    if (!bed) {
        bed.reset(new DeviceTestbed);
        current = bed;
    }
    return bed;
}

DeviceTestbed::DeviceTestbed() {
    // Asks whether the library is loaded rather than reading LD_PRELOAD: a test may clear that
    // variable so its child processes run without the preload.
    if (::dlopen(kPreloadName, RTLD_NOW | RTLD_NOLOAD) == nullptr) {
        throw std::logic_error("emulated devices need the process to run under umockdev-wrapper "
                               "(LD_PRELOAD=libumockdev-preload.so.0)");
    }
    testbed_ = std::make_unique<Testbed>();
    gchar* root = umockdev_testbed_get_root_dir(testbed_->bed);
    rootDir_ = root;
    g_free(root);
    ::mkdir((rootDir_ + "/dev").c_str(), 0755);
    for (int i = 0; i < kMaskedPortsPerKind; ++i) {
        maskNode("/dev/ttyS" + std::to_string(i));
        maskNode("/dev/ttyUSB" + std::to_string(i));
        maskNode("/dev/lirc" + std::to_string(i));
    }
}

DeviceTestbed::~DeviceTestbed() {
    // The preload connects every failed open of a masked node (fd -1) to the default handler, keeps
    // it in its table of 50 open devices for good, and aborts the process once the table is full:
    // a few detections' worth of probes. Closing -1 through the preload lets go of one each time.
    for (int i = 0; i < kPreloadDeviceSlots; ++i) {
        ::close(-1);
    }
}

void DeviceTestbed::maskNode(const std::string& node) const {
    // A directory where the node would be: the preload shows it instead of the host's node, and
    // opening it for reading and writing fails.
    ::mkdir((rootDir_ + node).c_str(), 0755);
}

void DeviceTestbed::claimNode(const std::string& node) {
    const std::lock_guard lock(mutex_);
    if (!usedNodes_.insert(node).second) {
        throw std::logic_error(node + " was emulated before in this test bed; let every emulated device go "
                                      "before emulating it again");
    }
    ::rmdir((rootDir_ + node).c_str());
}

void DeviceTestbed::addRecord(const std::string& record) {
    const std::lock_guard lock(mutex_);
    GError* error = nullptr;
    if (!umockdev_testbed_add_from_string(testbed_->bed, record.c_str(), &error)) {
        throw std::runtime_error("umockdev rejected a device record: " + takeError(error));
    }
}

int DeviceTestbed::masterFd(const std::string& node) const {
    const std::lock_guard lock(mutex_);
    return umockdev_testbed_get_dev_fd(testbed_->bed, node.c_str());
}

void DeviceTestbed::attachIoctl(const std::string& node, void* handler) {
    const std::lock_guard lock(mutex_);
    GError* error = nullptr;
    if (!umockdev_testbed_attach_ioctl(testbed_->bed, node.c_str(), static_cast<UMockdevIoctlBase*>(handler),
                                       &error)) {
        throw std::runtime_error("umockdev cannot emulate ioctls on " + node + ": " + takeError(error));
    }
}

void DeviceTestbed::releaseNode(const std::string& node, const std::vector<std::string>& sysfsPaths) {
    const std::lock_guard lock(mutex_);
    umockdev_testbed_detach_ioctl(testbed_->bed, node.c_str(), nullptr);
    for (const std::string& path : sysfsPaths) {
        umockdev_testbed_remove_device(testbed_->bed, path.c_str());
    }
    ::unlink((rootDir_ + node).c_str());
    maskNode(node);
}

} // namespace quillon::testbed
