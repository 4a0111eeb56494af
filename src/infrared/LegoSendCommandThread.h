#pragma once

#include "LegoSampleEncoder.h"
#include "SendCommandThread.h"

#include <chrono>
#include <cstdint>

namespace quillon {

class TSerialPort;

// Sends the LEGO tower's requests: a wake-up byte before the first frame of a request (the tower's
// oscillator starts slowly), then the robot code n times, or over and over for a duration (-1).
// A new request or a clear wakes the thread at once.
class TLegoSendCommandThread : public TSendCommandThread<int32_t> {
public:
    // The pause between the wake-up byte and the first frame.
    static constexpr std::chrono::milliseconds kWakeUpPause{100};
    // How long a tower woken ahead is taken to stay awake: it shuts down a few seconds after the
    // last byte it sent.
    static constexpr std::chrono::milliseconds kAwakeWindow{2000};

    explicit TLegoSendCommandThread(TSerialPort& port);
    ~TLegoSendCommandThread() override;

    // Ends the current request; the tower stops by itself when no more bytes come.
    void Clear() { clearRequest(); }
    // A request may come soon: the wake-up byte goes out now, and the first request within
    // kAwakeWindow skips it and what has passed of the pause. Ignored while a request is sent.
    void wakeAhead();

protected:
    void DoExecute() override;
    const char* threadName() const override { return "qln-lego-send"; }

private:
    bool writeWakeUpByte();
    void wakeUpTower(bool wakeUpByte, Clock::duration pause);
    void writeCode(int32_t code);

    TSerialPort& port_;
    TLegoSampleEncoder encoder_; // used by the thread only
    // Guarded by lock_: a wake-up asked for, and when the last one asked for went out (while unused).
    bool wakeAheadWanted_ = false;
    bool wokenAhead_ = false;
    Clock::time_point wokenAheadAt_;
};

} // namespace quillon
