#pragma once

#include <chrono>
#include <cstdint>
#include <vector>

namespace quillon {

// The census of running instances: who answered "I am here" lately. Main thread only.
class TQuillonInstances {
public:
    using Clock = std::chrono::steady_clock;

    struct TInstance {
        int32_t robotID = 0;
        int32_t processID = 0;
        Clock::time_point lastHeard;
    };

    int findProcessID(int32_t pid) const;
    // A new process is appended; a known one gets its robot and time refreshed.
    void Add(int32_t robotID, int32_t pid, Clock::time_point now = Clock::now());
    // Drops every instance not heard from for more than a second (whole seconds, rounded).
    void Update(Clock::time_point now = Clock::now());
    const std::vector<TInstance>& instances() const { return instances_; }

private:
    std::vector<TInstance> instances_;
};

} // namespace quillon
