/*
 * Feeds the caller's audio into the queue while listening and counts the blocks taken and dropped.
 * Each queued block is also copied into a raw dump, up to a size limit, which stopListening writes
 * out at most once and then discards.
 */
#include "SkypeCallAudio.h"

#include "FileHelpers.h"

namespace quillon {

void TSkypeCallAudio::getBuffer(bool& overflow, int requestedRate, TDynamicCharArray& bytes) {
    remoteAudioQueue_.takeBuffer(bytes, requestedRate, overflow);
}

void TSkypeCallAudio::startListening() {
    remoteAudioQueue_.Clear();
    firstBlock_ = true;
    listening_ = true;
    // Starts an empty dump, replacing any earlier one that was never written out.
    rawDump_.emplace();
}

void TSkypeCallAudio::stopListening(const std::string& dumpPath) {
    listening_ = false;
    // Taken first, so a failed write leaves nothing behind for the next call.
    std::optional<TDynamicCharArray> dump;
    dump.swap(rawDump_);
    if (dump && !dumpPath.empty()) {
        StringToFile(std::string(dump->begin(), dump->end()), dumpPath);
    }
}

bool TSkypeCallAudio::receive(const uint8_t* bytes, size_t count) {
    if (!listening_) {
        ++buffersIgnored_;
        return false;
    }
    const TDynamicCharArray block(bytes, bytes + count);
    // firstBlock_ is true only for the first block after startListening, so the queue can tell
    // where a new recording starts.
    remoteAudioQueue_.addBufferExtended(block, firstBlock_);
    firstBlock_ = false;
    ++buffersRecorded_;
    // A block that would take the dump past kDumpLimit (16000 × 2 × 600 = 19,200,000 bytes) is
    // left out whole, though it is still queued; a smaller block arriving later can still fit.
    if (rawDump_ && rawDump_->size() + count <= kDumpLimit) {
        rawDump_->insert(rawDump_->end(), block.begin(), block.end());
    }
    return true;
}

TDynamicSmallIntArray TSkypeCallAudio::queueContents() const {
    TDynamicSmallIntArray samples;
    remoteAudioQueue_.getQueueContents(samples);
    return samples;
}

void TSkypeCallAudio::resetStatistics() {
    buffersRecorded_ = 0;
    buffersIgnored_ = 0;
}

} // namespace quillon
