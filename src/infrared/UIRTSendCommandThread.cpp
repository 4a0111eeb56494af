#include "UIRTSendCommandThread.h"

#include "Trace.h"
#include "UirtDriverLibrary.h"

#include <algorithm>
#include <thread>

namespace quillon {

namespace {

constexpr int kTries = 3;
constexpr auto kRetryPause = std::chrono::milliseconds(100);

} // namespace

TUIRTSendCommandThread::TUIRTSendCommandThread(TUirtDriverLibrary& library, HUUHANDLE handle)
    : library_(library), handle_(handle) {}

TUIRTSendCommandThread::~TUIRTSendCommandThread() {
    stopAndJoin();
    // A clear the thread had no time for: the driver would go on repeating.
    if (stopRepeatsAsked_) {
        try {
            uirtSend("", 0);
        } catch (const std::exception& error) {
            trace("infrared", error.what());
        }
    }
}

void TUIRTSendCommandThread::Clear() {
    bool threadEnded = false;
    {
        const std::lock_guard lock(lock_);
        threadEnded = ended_;
        stopRepeatsAsked_ = !threadEnded;
        clearGeneration_ = generation_;
    }
    clearRequest();
    // The driver is only ever called from the sender thread, one call after another, so the stop
    // cannot overtake the transmission it ends and the caller never waits for a transmission.
    if (threadEnded) {
        uirtSend("", 0);
    }
}

void TUIRTSendCommandThread::DoExecute() {
    std::unique_lock lock(lock_);
    if (stopRepeatsAsked_) {
        stopRepeatsAsked_ = false;
        hardwareCall(lock, clearGeneration_, [&] { uirtSend("", 0); });
    }
    if (sending_) {
        const uint64_t request = generation_;
        bool sent = true;
        if (pending_) {
            pending_ = false;
            startTime_ = Clock::now();
            const std::string code = code_;
            const int count = repeatCount_ == -1 ? kDriverRepeatUntilCleared : repeatCount_;
            sent = hardwareCall(lock, request, [&] { callDriverIfCurrent(request, code, count); });
        }
        // A request replaced or cleared meanwhile is the next step's business; a failed one has ended.
        if (sent && generation_ == request) {
            if (repeatCount_ != -1) {
                sending_ = false;
            } else if (Clock::now() - startTime_ > std::chrono::milliseconds(durationMs_)) {
                // A clear or a new request that came meanwhile has set sending_ itself.
                bool cleared = false;
                if (hardwareCall(lock, request, [&] { cleared = callDriverIfCurrent(request, "", 0); }) &&
                    cleared && generation_ == request) {
                    sending_ = false;
                }
            }
            if (!sending_ && generation_ == request) {
                recordEnd();
            }
        }
    }
    if (stopRepeatsAsked_) {
        return; // a clear came meanwhile: the next step passes it on before anyone is told of idleness
    }
    if (!sending_) {
        idle(lock, kIdlePeriod);
        return;
    }
    // A timed request: wake when its time is up, or at once for a new request or a clear.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        startTime_ + std::chrono::milliseconds(durationMs_) - Clock::now());
    const auto period =
        std::clamp(left + std::chrono::milliseconds(1), std::chrono::milliseconds(1), kIdlePeriod);
    waitFor(lock, period, [this] { return pending_ || !sending_; });
}

bool TUIRTSendCommandThread::callDriverIfCurrent(uint64_t request, const std::string& code, int repeatCount) {
    {
        const std::lock_guard lock(lock_);
        if (generation_ != request) {
            return false;
        }
    }
    uirtSend(code, repeatCount);
    return true;
}

void TUIRTSendCommandThread::uirtSend(const std::string& code, int repeatCount) {
    for (int attempt = 1; attempt <= kTries; ++attempt) {
        if (library_.transmitIR(handle_, code.c_str(), 0, repeatCount, 0, nullptr, nullptr, nullptr) != 0) {
            return;
        }
        trace("infrared", "USB-UIRT transmit failed, try " + std::to_string(attempt));
        if (attempt < kTries) {
            std::this_thread::sleep_for(kRetryPause);
        }
    }
    throw EQuillonError(
        "(TUIRTSendCommandThread.uirtSend) UIRT transmit failed, result code := 0. \r\n please "
        "report this error code to the Ferrowind forum (see the Help menu).");
}

} // namespace quillon
