#pragma once

#include "ThreadExtended.h"
#include "uuirtdrv.h"

#include <chrono>
#include <cstdint>
#include <string>

namespace quillon {

class TUirtDriverLibrary;

// Sends the USB-UIRT's requests so that callers never wait for the hardware. A counted request is
// one driver call (the driver repeats by itself); a timed request (-1) asks for 32 767 repeats and
// clears them once its duration has passed. A new request or a clear wakes the thread at once.
class TUIRTSendCommandThread : public TThreadExtended {
public:
    static constexpr int kMaxDurationMs = 10'000;
    static constexpr int kDriverRepeatUntilCleared = 0x7FFF;

    TUIRTSendCommandThread(TUirtDriverLibrary& library, HUUHANDLE handle);
    ~TUIRTSendCommandThread() override;

    // Stores the request and returns; a request still running is replaced.
    void send(const std::string& code, int repeatCount, int durationMs);
    // Ends the current request and stops the driver's repeats at once.
    void Clear();
    bool waitUntilIdle(std::chrono::milliseconds timeout);

protected:
    void DoExecute() override;

private:
    using Clock = std::chrono::steady_clock;

    // Calls the driver unless the request was replaced or cleared since the thread took it.
    bool callDriverIfCurrent(uint64_t request, const std::string& code, int repeatCount);
    // Up to three tries, pausing between failed ones; raises after the third failure.
    void uirtSend(const std::string& code, int repeatCount);

    TUirtDriverLibrary& library_;
    const HUUHANDLE handle_;

    // Held for every driver call, so a clear can never be overtaken by the transmission it clears.
    std::mutex driverMutex_;

    // Guarded by lock_ (TThreadExtended).
    bool pending_ = false;
    bool sending_ = false;
    std::string code_;
    int repeatCount_ = 0;
    int durationMs_ = 0;
    // Changes with every send and clear, so the thread can tell its request was replaced meanwhile.
    uint64_t generation_ = 0;
    Clock::time_point startTime_;
    Clock::time_point endTime_;
    int64_t elapsedMs_ = 0;
};

} // namespace quillon
