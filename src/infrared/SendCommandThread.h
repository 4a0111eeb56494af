#pragma once

#include "ThreadExtended.h"

#include <algorithm>
#include <chrono>
#include <cstdint>

namespace quillon {

// The request a transmitter's sender thread works on, shared by both transmitters: callers store a
// request and return at once; the thread takes it on its next step, which a new request or a clear
// starts at once. Code is what the device sends (a code string, a robot code).
template <class Code> class TSendCommandThread : public TThreadExtended {
public:
    static constexpr int kMaxDurationMs = 10'000;

    // A request still running is replaced.
    void send(const Code& code, int repeatCount, int durationMs) {
        {
            const std::lock_guard lock(lock_);
            code_ = code;
            repeatCount_ = repeatCount;
            durationMs_ = std::min(durationMs, kMaxDurationMs);
            pending_ = true;
            sending_ = true;
            ++generation_;
        }
        wake_.notify_all();
    }

    // Waits until no request is left; false on time-out.
    bool waitUntilIdle(std::chrono::milliseconds timeout) {
        std::unique_lock lock(lock_);
        return wake_.wait_for(lock, timeout, [this] { return !sending_ && !pending_; });
    }

protected:
    using Clock = std::chrono::steady_clock;

    // Ends the current request; pending stays set without a request behind it until the next step.
    void clearRequest() {
        {
            const std::lock_guard lock(lock_);
            pending_ = true;
            sending_ = false;
            repeatCount_ = 0;
            durationMs_ = 0;
            ++generation_;
        }
        wake_.notify_all();
    }

    // With lock_ held, when a request has ended.
    void recordEnd() {
        endTime_ = Clock::now();
        elapsedMs_ = std::chrono::duration_cast<std::chrono::milliseconds>(endTime_ - startTime_).count();
    }

    // Guarded by lock_.
    bool pending_ = false;
    bool sending_ = false;
    Code code_{};
    int repeatCount_ = 0;
    int durationMs_ = 0;
    // Changes with every send and clear, so the thread can tell its request was replaced meanwhile.
    uint64_t generation_ = 0;
    Clock::time_point startTime_;
    Clock::time_point endTime_;
    int64_t elapsedMs_ = 0;
};

} // namespace quillon
