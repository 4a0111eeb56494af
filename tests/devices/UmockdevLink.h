#pragma once

#include "DeviceTestbed.h"

#include <umockdev.h>

#include <chrono>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

namespace quillon::testbed {

// How long a test waiting on an emulated device sleeps before it looks again: the device's state is
// also changed on umockdev's thread, between a check and the wait.
inline constexpr auto kWaitRecheck = std::chrono::milliseconds(5);

// One resolved argument block of an emulated ioctl, released when it goes.
struct IoctlDataRef {
    UMockdevIoctlData* data;
    ~IoctlDataRef() {
        if (data != nullptr) {
            g_object_unref(data);
        }
    }
};

// What a umockdev handler's callbacks (on umockdev's own thread) reach: the emulated device, cleared
// when the device goes, while the handler may live on as long as a client still has the node open.
template <class Device> struct TUmockdevLink {
    std::mutex mutex;
    Device* device = nullptr;

    // The link a callback was connected with.
    static std::shared_ptr<TUmockdevLink> of(gpointer data) {
        return *static_cast<std::shared_ptr<TUmockdevLink>*>(data);
    }

    // Connects a callback of the handler; the connection holds the link until it is dropped.
    static void connect(UMockdevIoctlBase* handler, const std::shared_ptr<TUmockdevLink>& link,
                        const char* signal, GCallback callback) {
        g_signal_connect_data(handler, signal, callback, new std::shared_ptr<TUmockdevLink>(link), &drop,
                              GConnectFlags(0));
    }

    // Claims the node on the testbed for the device, routes the node's calls to a new handler whose
    // signals (name, callback) reach the device through the link, and adds the device's records. The
    // handler is the caller's to release when the device goes.
    static UMockdevIoctlBase* attach(DeviceTestbed& testbed, const std::string& node,
                                     const std::shared_ptr<TUmockdevLink>& link, Device* device,
                                     std::initializer_list<std::pair<const char*, GCallback>> callbacks,
                                     const std::string& record) {
        testbed.claimNode(node);
        link->device = device;
        UMockdevIoctlBase* handler = umockdev_ioctl_base_new();
        for (const auto& [signal, callback] : callbacks) {
            connect(handler, link, signal, callback);
        }
        testbed.attachIoctl(node, handler);
        testbed.addRecord(record);
        return handler;
    }

private:
    static void drop(gpointer data, GClosure*) { delete static_cast<std::shared_ptr<TUmockdevLink>*>(data); }
};

} // namespace quillon::testbed
