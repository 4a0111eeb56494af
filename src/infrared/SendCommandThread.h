#pragma once

#include "ThreadExtended.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>

namespace quillon {

// The request a transmitter's sender thread works on, shared by both transmitters: callers store a
// request and return at once; the thread takes it on its next step, which a new request or a clear
// starts at once. Code is what the device sends (a code string, a robot code).
//
// A request the hardware refuses ends as failed: the failure goes to the worker exception handler
// and to lastFailure(), and the thread goes on with the next request. Only a thread that has ended
// (stopped, or ended by an unexpected error) refuses new requests, with an error.
template <class Code> class TSendCommandThread : public TThreadExtended {
public:
    static constexpr int kMaxDurationMs = 10'000;

    // A request still running is replaced. Raises when the thread has ended.
    void send(const Code& code, int repeatCount, int durationMs) {
        {
            const std::lock_guard lock(lock_);
            if (ended_ || terminated()) {
                throw EQuillonError("(TSendCommandThread.send) The transmitter's sender thread has ended: "
                                    "nothing more can be sent until the program is restarted.");
            }
            code_ = code;
            repeatCount_ = repeatCount;
            durationMs_ = std::min(durationMs, kMaxDurationMs);
            pending_ = true;
            sending_ = true;
            failure_.clear();
            ++generation_;
        }
        wake_.notify_all();
    }

    // Waits until no request is left; false on time-out.
    bool waitUntilIdle(std::chrono::milliseconds timeout) {
        std::unique_lock lock(lock_);
        return wake_.wait_for(lock, timeout, [this] { return !sending_ && !pending_; });
    }

    // Why the last request failed; empty when it went out (or is still going).
    std::string lastFailure() {
        const std::lock_guard lock(lock_);
        return failure_;
    }

protected:
    using Clock = std::chrono::steady_clock;
    // How long a thread with nothing to send waits before looking again, unless woken by a request.
    static constexpr auto kIdlePeriod = std::chrono::milliseconds(50);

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

    // With lock_ held, after a frame of the current request went out: one repeat fewer, or on until its
    // duration has passed; the request's end is recorded when nothing is left to send.
    void countSentFrame() {
        if (repeatCount_ == -1) {
            sending_ = Clock::now() - startTime_ <= std::chrono::milliseconds(durationMs_);
        } else {
            --repeatCount_;
            sending_ = repeatCount_ > 0;
        }
        if (!sending_) {
            recordEnd();
        }
    }

    // With lock_ held and nothing to send: tells waiting callers, then sleeps until a request comes or
    // the period has passed.
    void idle(std::unique_lock<std::mutex>& lock, std::chrono::milliseconds period) {
        // A clear leaves pending set without a request behind it.
        pending_ = false;
        wake_.notify_all();
        waitFor(lock, period, [this] { return pending_; });
    }

    // With lock_ held, when a request has ended.
    void recordEnd() {
        endTime_ = Clock::now();
        elapsedMs_ = std::chrono::duration_cast<std::chrono::milliseconds>(endTime_ - startTime_).count();
    }

    // Talks to the hardware for `request` with `lock` (on lock_) released, so callers never wait for
    // it. False when it failed: the failure is reported and ends the request, unless a newer one
    // replaced it meanwhile.
    template <class Call> bool hardwareCall(std::unique_lock<std::mutex>& lock, uint64_t request, Call call) {
        lock.unlock();
        try {
            call();
        } catch (const std::exception& error) {
            reportWorkerException(error.what());
            lock.lock();
            if (generation_ == request) {
                sending_ = false;
                failure_ = error.what();
                recordEnd();
            }
            wake_.notify_all();
            return false;
        }
        lock.lock();
        return true;
    }

    // A step raised outside hardwareCall and the loop has ended: the request in hand fails with it,
    // and later ones are refused instead of being accepted and never sent.
    void HandleException(const std::exception& error) override {
        {
            const std::lock_guard lock(lock_);
            ended_ = true;
            if (sending_) {
                failure_ = error.what();
            }
            sending_ = false;
            pending_ = false;
        }
        wake_.notify_all();
        TThreadExtended::HandleException(error);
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
    std::string failure_;
    bool ended_ = false;
};

} // namespace quillon
