#include "PulseSendCommandThread.h"

#include <algorithm>

namespace quillon {

TPulseSendCommandThread::TPulseSendCommandThread(TPulseSink& sink) : sink_(sink) {}

TPulseSendCommandThread::~TPulseSendCommandThread() {
    stopAndJoin();
}

void TPulseSendCommandThread::DoExecute() {
    std::unique_lock lock(lock_);
    if (sending_ && pending_ && Clock::now() < nextFrame_) {
        // A new request keeps the last frame's gap: a header right after that frame's last pulse
        // would run into it, and the robot would read neither.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(nextFrame_ - Clock::now());
        waitFor(lock, left, [this] { return !sending_ || Clock::now() >= nextFrame_; });
        return;
    }
    if (sending_) {
        const uint64_t request = generation_;
        if (pending_) {
            pending_ = false;
            frameIndex_ = 0;
            startTime_ = Clock::now();
        }
        const TPulseCode code = code_;
        const int index = frameIndex_++;
        const Clock::time_point frameStart = Clock::now();
        // The device is written with the lock released, so callers never wait for a frame.
        const bool sent = hardwareCall(lock, request, [&] { sink_.sendFrame(code, index); });
        if (sent) {
            // Whichever request comes next keeps this frame's gap. A kernel write returns once the
            // frame is out; one that returns early still gets the frame's own length first.
            const auto frameEnd =
                std::max(Clock::now(), frameStart + std::chrono::microseconds(code.frameMicroseconds()));
            nextFrame_ = frameEnd + std::chrono::milliseconds(code.gapMs);
        }
        if (sent && generation_ == request) {
            countSentFrame();
        }
    }
    if (!sending_) {
        idle(lock, kIdlePeriod);
        return;
    }
    // The gap before the next repeat, cut short by a new request or a clear.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(nextFrame_ - Clock::now());
    if (left > std::chrono::milliseconds::zero()) {
        waitFor(lock, left, [this] { return pending_ || !sending_ || Clock::now() >= nextFrame_; });
    }
}

} // namespace quillon
