#pragma once

#include "AudioArrays.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace quillon {

// A fixed ring of equal-sized buffers of 16-bit mono audio, with overflow detection, down-sampling on
// the way out and a staging buffer that cuts a stream of chunks of any size into whole buffers. A buffer
// holds rate / 4 bytes: an eighth of a second (1000 samples at 8000 per second). One producer and one
// consumer on different threads; the staging buffer belongs to the producer alone.
class TAudioQueue {
public:
    TAudioQueue(int maximumNumberOfBuffers, int sampleRate);

    void initializeQueue(int maximumNumberOfBuffers, int sampleRate);
    // Starts over at the new rate; what was queued is lost.
    void setSampleRate(int rate);

    // False when the ring was full and its oldest buffer was dropped to make room.
    bool addBuffer(const TDynamicCharArray& bytes);
    // False when the queue is empty; overflow tells whether a buffer was dropped since the last read.
    bool getBuffer(TDynamicCharArray& destination, bool& overflow);
    // The same at requestedRate. The read holds the lock from the rate check to the down-sampling, so
    // a rate change waits until it is over instead of changing the rate under it.
    bool getBuffer(TDynamicCharArray& destination, int requestedRate, bool& overflow);
    // The next buffer at requestedRate, destination sized under the lock: a rate change between sizing
    // and reading cannot make the sizes disagree. Empty when nothing is queued.
    void takeBuffer(TDynamicCharArray& destination, int requestedRate, bool& overflow);
    static void downSample(int sourceRate, int destinationRate, TDynamicCharArray& destination,
                           const TDynamicCharArray& source);

    bool emptyQueue() const;
    void Clear();
    // Every queued buffer as samples, oldest first; nothing is taken out.
    void getQueueContents(TDynamicSmallIntArray& samples) const;
    void SaveToFile(const std::string& fileName) const;

    // Adds a chunk of any size; false when a completed buffer overflowed the ring.
    bool addBufferExtended(const TDynamicCharArray& bytes, bool restart);

    int bufferSize() const;
    int sampleRate() const;
    int maximumNumberOfBuffers() const;

private:
    void fillSlopBuffer(const uint8_t* bytes, int count);
    std::vector<TDynamicCharArray> queuedBuffers() const;

    // Guards the ring, its indices, the overflow flag, the rate and the buffer size. Recursive: a read at
    // another rate holds it around the plain read, and emptyQueue may be asked by a caller that holds it.
    mutable std::recursive_mutex lock_;
    std::vector<TDynamicCharArray> buffers_;
    int maximumNumberOfBuffers_ = 0;
    int bufferSize_ = 0;
    bool overflowed_ = false;
    uint32_t writeIndex_ = 0;
    uint32_t readIndex_ = 0;
    int sampleRate_ = 0;
    // Producer only.
    TDynamicCharArray slopBuffer_;
    int slopCount_ = 0;
};

} // namespace quillon
