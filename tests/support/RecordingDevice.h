/*
 * Stands in for an infrared transmitter in tests. transmit appends a timestamped record under one
 * mutex and wakes every waiter on one condition variable, which waitForCount, waitForClearStarted
 * and a held Clear all share. Tests read copies of the records through sent or names. Clear counts
 * starts and finishes apart, so a test can hold it, see through waitForClearStarted that a caller
 * is stuck inside, then let it go with holdClears(false).
 */
#pragma once

#include "InfraredDevice.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace quillon::testbed {

// A transmitter that records what it is asked to send, from any thread.
class TRecordingDevice : public TInfraredDevice {
public:
    struct Transmission {
        std::string command;
        int repeatCount;
        int durationMs;
        std::chrono::steady_clock::time_point when;
    };

    void transmit(const std::string& commandName, int repeatCount, int durationMs) override {
        {
            const std::lock_guard lock(mutex_);
            sent_.push_back({commandName, repeatCount, durationMs, std::chrono::steady_clock::now()});
        }
        // Notified after the lock is released, so a woken waiter can take the mutex at once.
        changed_.notify_all();
    }
    std::string primaryFilenameID() const override { return "recording"; }
    std::string deviceID() const override { return "recording"; }
    void Clear() override {
        std::unique_lock lock(mutex_);
        ++clearsStarted_;
        changed_.notify_all();
        // The start is announced before blocking, and the finish is counted only once
        // holdClears(false) lets the wait end.
        changed_.wait(lock, [this] { return !holdClears_; });
        ++clears_;
    }
    // While held, Clear() waits, as a driver busy with a transmission does, until released.
    void holdClears(bool hold) {
        {
            const std::lock_guard lock(mutex_);
            holdClears_ = hold;
        }
        changed_.notify_all();
    }
    bool waitForClearStarted(std::chrono::milliseconds timeout) {
        std::unique_lock lock(mutex_);
        // True while some Clear has started but not finished, so it stays true as long as that
        // caller is held.
        return changed_.wait_for(lock, timeout, [&] { return clearsStarted_ > clears_; });
    }
    bool waitUntilIdle(std::chrono::milliseconds) override { return true; }

    std::vector<Transmission> sent() const {
        const std::lock_guard lock(mutex_);
        return sent_;
    }
    std::vector<std::string> names() const {
        std::vector<std::string> result;
        // Iterates a copy taken by sent() under the lock, so the lock is not held while the names
        // are gathered.
        for (const Transmission& t : sent()) {
            result.push_back(t.command);
        }
        return result;
    }
    int clears() const {
        const std::lock_guard lock(mutex_);
        return clears_;
    }
    // Waits until at least count transmissions were recorded.
    bool waitForCount(size_t count, std::chrono::milliseconds timeout) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] { return sent_.size() >= count; });
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Transmission> sent_;
    int clears_ = 0;
    int clearsStarted_ = 0;
    bool holdClears_ = false;
};

} // namespace quillon::testbed
