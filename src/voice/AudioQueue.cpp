/*
 * Implements the shared ring of fixed-size audio byte buffers. The producer feeds either
 * exact-size buffers through addBuffer or chunks of any size through addBufferExtended, which
 * collects them in the staging buffer until a whole buffer is ready. The consumer drains buffers
 * with getBuffer or takeBuffer, optionally averaged down to a lower rate. Each member that touches
 * the ring, its indices or the rate takes the recursive lock; this lets the rate-converting read
 * and takeBuffer call the plain read while already holding it. initializeQueue, and setSampleRate
 * through it, resets the ring, the staging buffer and both indices.
 */
#include "AudioQueue.h"

#include "FileHelpers.h"
#include "QuillonError.h"

#include <cmath>
#include <cstring>

namespace quillon {

TAudioQueue::TAudioQueue(int maximumNumberOfBuffers, int sampleRate) {
    initializeQueue(maximumNumberOfBuffers, sampleRate);
}

void TAudioQueue::initializeQueue(int maximumNumberOfBuffers, int sampleRate) {
    // The count is checked before the lock is taken and before anything is assigned, so an invalid
    // count leaves the current ring as it was.
    if (maximumNumberOfBuffers <= 0) {
        throw EQuillonError("(TAudioQueue.Create) maximumNumberOfBuffers parameter must be greater than 0.");
    }
    const std::lock_guard lock(lock_);
    sampleRate_ = sampleRate;
    maximumNumberOfBuffers_ = maximumNumberOfBuffers;
    // A quarter of the rate in bytes is an eighth of a second of 16-bit samples: 8000 per second
    // gives 2000 bytes, which hold 1000 samples.
    bufferSize_ = sampleRate / 4;
    // Every slot is sized now, so the ring holds maximumNumberOfBuffers * bufferSize bytes from
    // the start.
    buffers_.assign(static_cast<size_t>(maximumNumberOfBuffers),
                    TDynamicCharArray(static_cast<size_t>(bufferSize_)));
    slopBuffer_.assign(static_cast<size_t>(bufferSize_), 0);
    slopCount_ = 0;
    writeIndex_ = 0;
    readIndex_ = 0;
    overflowed_ = false;
}

void TAudioQueue::setSampleRate(int rate) {
    // A read in progress holds the lock: the new rate and size start after it.
    const std::lock_guard lock(lock_);
    initializeQueue(maximumNumberOfBuffers_, rate);
}

int TAudioQueue::bufferSize() const {
    const std::lock_guard lock(lock_);
    return bufferSize_;
}

int TAudioQueue::sampleRate() const {
    const std::lock_guard lock(lock_);
    return sampleRate_;
}

int TAudioQueue::maximumNumberOfBuffers() const {
    const std::lock_guard lock(lock_);
    return maximumNumberOfBuffers_;
}

bool TAudioQueue::addBuffer(const TDynamicCharArray& bytes) {
    const std::lock_guard lock(lock_);
    if (static_cast<int>(bytes.size()) != bufferSize_) {
        throw EQuillonError(
            "(TAudioQueue.addBuffer) Number of bytes in the new buffer(" + std::to_string(bytes.size()) +
            ") does not equal the size of buffers in the queue(" + std::to_string(bufferSize_) + ").");
    }
    const auto count = static_cast<uint32_t>(maximumNumberOfBuffers_);
    buffers_[writeIndex_] = bytes;
    writeIndex_ = (writeIndex_ + 1) % count;
    // One slot always stays unused, because equal indices mean empty. When the write catches up
    // with the read, the read index moves on and the oldest buffer is dropped. With 4 slots, at
    // most 3 buffers are held, and the fourth add drops the first.
    if (writeIndex_ == readIndex_) {
        overflowed_ = true;
        readIndex_ = (readIndex_ + 1) % count;
        return false;
    }
    return true;
}

bool TAudioQueue::getBuffer(TDynamicCharArray& destination, bool& overflow) {
    const std::lock_guard lock(lock_);
    if (static_cast<int>(destination.size()) != bufferSize_) {
        throw EQuillonError("(TAudioQueue.getBuffer) Number of bytes in the destination buffer(" +
                            std::to_string(destination.size()) +
                            " does not equal the size of buffers in the queue(" +
                            std::to_string(bufferSize_) + ".");
    }
    // The flag is reported and cleared on every call, even when nothing is queued, so each drop is
    // reported once.
    overflow = overflowed_;
    overflowed_ = false;
    if (writeIndex_ == readIndex_) {
        return false;
    }
    destination = buffers_[readIndex_];
    readIndex_ = (readIndex_ + 1) % static_cast<uint32_t>(maximumNumberOfBuffers_);
    return true;
}

bool TAudioQueue::getBuffer(TDynamicCharArray& destination, int requestedRate, bool& overflow) {
    const std::lock_guard lock(lock_);
    // The rate is checked before reading, so a refused request dequeues nothing.
    if (requestedRate > sampleRate_) {
        throw EQuillonError("(TAudioQueue.getBuffer) Upsampling is not allowed.  Requested sample rate(" +
                            std::to_string(requestedRate) + ", actual sample rate(" +
                            std::to_string(sampleRate_) + ".");
    }
    const bool got = getBuffer(destination, overflow);
    if (got && requestedRate != sampleRate_) {
        TDynamicCharArray reduced;
        // downSample reads destination while it writes its output, so the output goes to a
        // separate vector and then replaces destination.
        downSample(sampleRate_, requestedRate, reduced, destination);
        destination = std::move(reduced);
    }
    return got;
}

void TAudioQueue::takeBuffer(TDynamicCharArray& destination, int requestedRate, bool& overflow) {
    const std::lock_guard lock(lock_);
    // destination is sized to the current bufferSize_ under the same lock the read takes, which
    // satisfies the read's size check.
    destination.assign(static_cast<size_t>(bufferSize_), 0);
    if (!getBuffer(destination, requestedRate, overflow)) {
        // An empty destination, not a zero-filled one, tells the caller that nothing was queued.
        destination.clear();
    }
}

void TAudioQueue::downSample(int sourceRate, int destinationRate, TDynamicCharArray& destination,
                             const TDynamicCharArray& source) {
    if (sourceRate <= 0) {
        throw EQuillonError("(downSample) Source sample rate(" + std::to_string(sourceRate) +
                            ") cannot be less than or equal to 0.");
    }
    if (destinationRate <= 0) {
        throw EQuillonError("(downSample) Destination sample rate(" + std::to_string(destinationRate) +
                            ") cannot be less than or equal to 0.");
    }
    if (sourceRate < destinationRate) {
        throw EQuillonError("(downSample) Source sample rate(" + std::to_string(sourceRate) +
                            ") must be greater than the destination sample rate(" +
                            std::to_string(destinationRate) + ").");
    }
    if (sourceRate % destinationRate != 0) {
        throw EQuillonError("(downSample) Source sample rate(" + std::to_string(sourceRate) +
                            ") must be an integer multiple of the destination sample rate(" +
                            std::to_string(destinationRate) + ").");
    }
    // Each group of factor samples is averaged. From 16000 to 8000 the factor is 2, so samples 100
    // and 103 sum to 203, and 101.5 rounds to the even 102.
    const size_t factor = static_cast<size_t>(sourceRate / destinationRate);
    const TDynamicSmallIntArray samples = bytesToSamples(source);
    TDynamicSmallIntArray reduced;
    reduced.reserve(samples.size() / factor);
    // A trailing partial group is dropped, so 1001 samples at factor 2 give 500.
    for (size_t group = 0; group + factor <= samples.size(); group += factor) {
        long sum = 0;
        for (size_t i = 0; i < factor; ++i) {
            sum += samples[group + i];
        }
        // nearbyint rounds halves to the even neighbour in the default rounding mode.
        reduced.push_back(
            static_cast<int16_t>(std::nearbyint(static_cast<double>(sum) / static_cast<double>(factor))));
    }
    destination = samplesToBytes(reduced);
}

bool TAudioQueue::emptyQueue() const {
    const std::lock_guard lock(lock_);
    return writeIndex_ == readIndex_;
}

// Only the indices and the flag are reset. Old buffer contents stay in their slots but cannot be
// reached, and a partial buffer in staging is kept.
void TAudioQueue::Clear() {
    const std::lock_guard lock(lock_);
    writeIndex_ = 0;
    readIndex_ = 0;
    overflowed_ = false;
}

std::vector<TDynamicCharArray> TAudioQueue::queuedBuffers() const {
    const std::lock_guard lock(lock_);
    std::vector<TDynamicCharArray> queued;
    // The walk runs from the read index to the write index with wraparound, which is the order
    // getBuffer hands buffers out.
    for (uint32_t at = readIndex_; at != writeIndex_;
         at = (at + 1) % static_cast<uint32_t>(maximumNumberOfBuffers_)) {
        queued.push_back(buffers_[at]);
    }
    return queued;
}

void TAudioQueue::getQueueContents(TDynamicSmallIntArray& samples) const {
    samples.clear();
    for (const TDynamicCharArray& buffer : queuedBuffers()) {
        const TDynamicSmallIntArray part = bytesToSamples(buffer);
        samples.insert(samples.end(), part.begin(), part.end());
    }
}

void TAudioQueue::SaveToFile(const std::string& fileName) const {
    std::string bytes;
    for (const TDynamicCharArray& buffer : queuedBuffers()) {
        bytes.append(reinterpret_cast<const char*>(buffer.data()), buffer.size());
    }
    // The concatenated bytes are raw samples with no wave header of their own.
    StringToFile(bytes, fileName);
}

void TAudioQueue::fillSlopBuffer(const uint8_t* bytes, int count) {
    // The caller must keep count within the remaining room. Here only a full staging buffer and a
    // count below 1 are refused.
    if (slopCount_ >= bufferSize_) {
        throw EQuillonError("(fillSlopBuffer) Slop buffer is already full.");
    }
    if (count < 1) {
        throw EQuillonError("(fillSlopBuffer) Number of bytes to write is less than 1.");
    }
    std::memcpy(slopBuffer_.data() + slopCount_, bytes, static_cast<size_t>(count));
    slopCount_ += count;
}

bool TAudioQueue::addBufferExtended(const TDynamicCharArray& bytes, bool restart) {
    // The staging buffer is the producer's alone, but a rate change resizes it: hold the lock.
    const std::lock_guard lock(lock_);
    if (restart) {
        // restart discards a partial buffer left over from the previous stream, so it is not
        // joined onto the new one.
        slopCount_ = 0;
    }
    size_t at = 0;
    while (at < bytes.size()) {
        // Each pass copies only what fits. With bufferSize_ 2000, slopCount_ 1500 and a 1200-byte
        // chunk, 500 bytes complete a buffer that is queued, and the other 700 begin the next.
        const int room = bufferSize_ - slopCount_;
        const int count =
            static_cast<int>(std::min(bytes.size() - at, static_cast<size_t>(std::max(room, 0))));
        fillSlopBuffer(bytes.data() + at, count);
        at += static_cast<size_t>(count);
        if (slopCount_ == bufferSize_) {
            slopCount_ = 0;
            // On overflow the completed buffer is still queued over the oldest one, and the rest
            // of the chunk is not staged.
            if (!addBuffer(slopBuffer_)) {
                return false;
            }
        }
    }
    return true;
}

} // namespace quillon
