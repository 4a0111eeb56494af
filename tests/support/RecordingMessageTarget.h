/*
 * Stands in for a window in tests. post appends each message and its two parameters under a mutex,
 * then wakes every thread waiting on the condition variable. Readers get copies or counts taken
 * under the same lock. waitFor blocks until a message id has been posted often enough, or until
 * the timeout passes.
 */
#pragma once

#include "WindowMessages.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace quillon::testbed {

// A window stand-in that records the messages posted to it, from any thread.
class TRecordingMessageTarget : public TMessageTarget {
public:
    struct Message {
        uint32_t message;
        uint32_t wParam;
        uint32_t lParam;
    };

    void post(uint32_t message, uint32_t wParam, uint32_t lParam) override {
        {
            const std::lock_guard lock(mutex_);
            messages_.push_back({message, wParam, lParam});
        }
        changed_.notify_all();
    }

    // Ids come back in the order they were posted, duplicates included.
    std::vector<uint32_t> ids() const {
        const std::lock_guard lock(mutex_);
        std::vector<uint32_t> result;
        for (const Message& m : messages_) {
            result.push_back(m.message);
        }
        return result;
    }
    std::vector<Message> messages() const {
        const std::lock_guard lock(mutex_);
        return messages_;
    }
    size_t countOf(uint32_t message) const {
        const std::lock_guard lock(mutex_);
        return static_cast<size_t>(std::count_if(messages_.begin(), messages_.end(),
                                                 [&](const Message& m) { return m.message == message; }));
    }
    // Waits until message has been posted at least count times.
    bool waitFor(uint32_t message, size_t count, std::chrono::milliseconds timeout) {
        std::unique_lock lock(mutex_);
        // The count is redone over the whole list at each wakeup, so messages posted before the
        // call count too; false when the timeout passes first.
        return changed_.wait_for(lock, timeout, [&] {
            return static_cast<size_t>(
                       std::count_if(messages_.begin(), messages_.end(),
                                     [&](const Message& m) { return m.message == message; })) >= count;
        });
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Message> messages_;
};

} // namespace quillon::testbed
