#pragma once

#include "LegoSampleEncoder.h"
#include "ThreadExtended.h"

#include <chrono>
#include <cstdint>

namespace quillon {

class TSerialPort;

// Sends the LEGO tower's requests: a wake-up byte before the first frame of a request (the tower's
// oscillator starts slowly), then the robot code n times, or over and over for a duration (-1).
// A new request or a clear wakes the thread at once.
class TLegoSendCommandThread : public TThreadExtended {
public:
    static constexpr int kMaxDurationMs = 10'000;

    explicit TLegoSendCommandThread(TSerialPort& port);
    ~TLegoSendCommandThread() override;

    void send(int32_t code, int repeatCount, int durationMs);
    // Ends the current request; the tower stops by itself when no more bytes come.
    void Clear();
    bool waitUntilIdle(std::chrono::milliseconds timeout);

protected:
    void DoExecute() override;

private:
    using Clock = std::chrono::steady_clock;

    void wakeUpTower();
    void writeCode(int32_t code);

    TSerialPort& port_;
    TLegoSampleEncoder encoder_; // used by the thread only

    // Guarded by lock_ (TThreadExtended).
    bool pending_ = false;
    bool sending_ = false;
    int32_t code_ = 0;
    int repeatCount_ = 0;
    int durationMs_ = 0;
    // Changes with every send and clear, so the thread can tell its request was replaced meanwhile.
    uint64_t generation_ = 0;
    Clock::time_point startTime_;
    Clock::time_point endTime_;
    int64_t elapsedMs_ = 0;
};

} // namespace quillon
