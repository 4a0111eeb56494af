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
    explicit TLegoSendCommandThread(TSerialPort& port);
    ~TLegoSendCommandThread() override;

    // Ends the current request; the tower stops by itself when no more bytes come.
    void Clear() { clearRequest(); }

protected:
    void DoExecute() override;
    const char* threadName() const override { return "qln-lego-send"; }

private:
    void wakeUpTower();
    void writeCode(int32_t code);

    TSerialPort& port_;
    TLegoSampleEncoder encoder_; // used by the thread only
};

} // namespace quillon
