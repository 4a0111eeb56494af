#pragma once

#include "AudioArrays.h"

namespace quillon {

// Where the recognition thread takes its audio from. Called on the recognition thread.
class TRecoAudioSource {
public:
    virtual ~TRecoAudioSource() = default;
    // One buffer at requestedRate into bytes, left empty when none is waiting; overflow tells that
    // audio was dropped since the last call.
    virtual void getBuffer(bool& overflow, int requestedRate, TDynamicCharArray& bytes) = 0;
};

// A call's audio (the Skype link's queue), which feeds recognition instead of the microphone once the
// call's video send has started.
class TCallAudioSource : public TRecoAudioSource {
public:
    virtual bool videoSendStarted() const = 0;
    // A call is on and its audio is on its way to us: recognition runs keep the microphone closed.
    virtual bool callConnected() const = 0;
};

} // namespace quillon
