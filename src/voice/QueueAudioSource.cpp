#include "QueueAudioSource.h"

namespace quillon {

void TQueueAudioSource::getBuffer(bool& overflow, int requestedRate, TDynamicCharArray& bytes) {
    bytes.assign(static_cast<size_t>(queue_.bufferSize()), 0);
    if (!queue_.getBuffer(bytes, requestedRate, overflow)) {
        bytes.clear();
    }
}

} // namespace quillon
