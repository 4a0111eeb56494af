#pragma once

#include "SendCommandThread.h"
#include "uuirtdrv.h"

#include <chrono>
#include <cstdint>
#include <string>

namespace quillon {

class TUirtDriverLibrary;

// Sends the USB-UIRT's requests so that callers never wait for the hardware. A counted request is
// one driver call (the driver repeats by itself); a timed request (-1) asks for 32 767 repeats and
// clears them once its duration has passed. A new request or a clear wakes the thread at once.
class TUIRTSendCommandThread : public TSendCommandThread<std::string> {
public:
    static constexpr int kDriverRepeatUntilCleared = 0x7FFF;

    TUIRTSendCommandThread(TUirtDriverLibrary& library, HUUHANDLE handle);
    ~TUIRTSendCommandThread() override;

    // Ends the current request; the sender thread stops the driver's repeats on its next step, which
    // the clear starts at once. Returns without waiting for a transmission in progress.
    void Clear();

protected:
    void DoExecute() override;
    const char* threadName() const override { return "qln-uirt-send"; }

private:
    // Calls the driver unless the request was replaced or cleared since the thread took it.
    bool callDriverIfCurrent(uint64_t request, const std::string& code, int repeatCount);
    // Up to three tries, pausing between failed ones; raises after the third failure.
    void uirtSend(const std::string& code, int repeatCount);

    TUirtDriverLibrary& library_;
    const HUUHANDLE handle_;

    // Guarded by lock_: a clear the thread has yet to pass to the driver, and the request number
    // the clear ended.
    bool stopRepeatsAsked_ = false;
    uint64_t clearGeneration_ = 0;
};

} // namespace quillon
