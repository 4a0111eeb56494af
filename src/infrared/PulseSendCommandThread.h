#pragma once

#include "PulseCode.h"
#include "SendCommandThread.h"

namespace quillon {

// Where a pulse transmitter's frames go: a kernel infrared device, or the virtual robot.
class TPulseSink {
public:
    virtual ~TPulseSink() = default;
    // Sends one frame, returning once it has gone out; frameIndex counts the frames of a request
    // from 0. Raises "(Class.operation) ..." when the frame cannot be sent.
    virtual void sendFrame(const TPulseCode& code, int frameIndex) = 0;
};

// Sends a pulse transmitter's requests: the frame n times, or over and over for a duration (-1),
// each repeat after the code's gap. A new request or a clear wakes the thread at once; a new
// request starts as soon as the last frame and its gap are over.
class TPulseSendCommandThread : public TSendCommandThread<TPulseCode> {
public:
    explicit TPulseSendCommandThread(TPulseSink& sink);
    ~TPulseSendCommandThread() override;

    void Clear() { clearRequest(); }

protected:
    void DoExecute() override;
    const char* threadName() const override { return "qln-pulse-send"; }

private:
    TPulseSink& sink_;

    // Guarded by lock_, like the request.
    int frameIndex_ = 0;
    Clock::time_point nextFrame_;
};

} // namespace quillon
