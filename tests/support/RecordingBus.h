#pragma once

#include "InstanceMessenger.h"

#include <mutex>
#include <string>
#include <vector>

namespace quillon::testbed {

// An instance bus that records the broadcasts, from any thread.
class TRecordingBus : public TInstanceBus {
public:
    struct Broadcast {
        std::string name;
        uint32_t wParam;
        uint32_t lParam;
    };

    void broadcast(const std::string& name, uint32_t wParam, uint32_t lParam) override {
        const std::lock_guard lock(mutex);
        sent.push_back({name, wParam, lParam});
    }

    std::mutex mutex; // guards sent
    std::vector<Broadcast> sent;
};

} // namespace quillon::testbed
