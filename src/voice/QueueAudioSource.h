#pragma once

#include "AudioQueue.h"
#include "RecoAudioSource.h"

namespace quillon {

// An audio queue as the recognition thread's source: one queue buffer at a time, down-sampled to the
// rate asked for; nothing when the queue is empty.
class TQueueAudioSource : public TRecoAudioSource {
public:
    explicit TQueueAudioSource(TAudioQueue& queue) : queue_(queue) {}
    void getBuffer(bool& overflow, int requestedRate, TDynamicCharArray& bytes) override;

private:
    TAudioQueue& queue_;
};

} // namespace quillon
