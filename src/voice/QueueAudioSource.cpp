/*
 * Hands each buffer request straight to the audio queue's takeBuffer.
 */
#include "QueueAudioSource.h"

namespace quillon {

void TQueueAudioSource::getBuffer(bool& overflow, int requestedRate, TDynamicCharArray& bytes) {
    queue_.takeBuffer(bytes, requestedRate, overflow);
}

} // namespace quillon
