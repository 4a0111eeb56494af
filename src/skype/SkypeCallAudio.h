#pragma once

#include "AudioQueue.h"
#include "RecoAudioSource.h"

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

namespace quillon {

// The caller's voice as the Skype client streams it to us (16-bit samples, 16000 per second): queued
// while the Skype link listens, counted and dropped otherwise, and kept as a raw dump since listening
// began. The recognition thread reads it, halved to its own rate, once the client has started sending
// video for the call; until the call ends the microphone stays closed.
// Threads: the main thread receives and listens; the recognition thread calls getBuffer and the two
// flags. The queue guards itself; the flags are atomic; the rest is the main thread's.
class TSkypeCallAudio : public TCallAudioSource {
public:
    static constexpr int kSampleRate = 16000;
    static constexpr int kMaximumBuffers = 100;
    // The most the socket hands over in one piece.
    static constexpr size_t kReceiveBufferSize = 32000;
    // The dump keeps at most this much of a call (ten minutes).
    static constexpr size_t kDumpLimit = size_t(kSampleRate) * 2 * 600;

    // Recognition thread.
    void getBuffer(bool& overflow, int requestedRate, TDynamicCharArray& bytes) override;
    bool videoSendStarted() const override { return videoSendStarted_.load(); }
    bool callConnected() const override { return callConnected_.load(); }

    void setVideoSendStarted(bool started) { videoSendStarted_ = started; }
    void setCallConnected(bool connected) { callConnected_ = connected; }

    // Empties the queue and starts a new recording and dump.
    void startListening();
    // Stops queueing; the dump is written to dumpPath when one is given, and dropped either way.
    void stopListening(const std::string& dumpPath = {});
    bool listening() const { return listening_; }
    // A block from the socket; true when it was queued (listening), false when it was dropped.
    bool receive(const uint8_t* bytes, size_t count);

    // Everything queued since listening began, as samples at the queue's rate.
    TDynamicSmallIntArray queueContents() const;
    TAudioQueue& queue() { return remoteAudioQueue_; }
    int buffersRecorded() const { return buffersRecorded_; }
    int buffersIgnored() const { return buffersIgnored_; }
    void resetStatistics();

private:
    TAudioQueue remoteAudioQueue_{kMaximumBuffers, kSampleRate};
    std::atomic<bool> videoSendStarted_{false};
    std::atomic<bool> callConnected_{false};
    bool listening_ = false;
    bool firstBlock_ = true;
    std::optional<TDynamicCharArray> rawDump_;
    int buffersRecorded_ = 0;
    int buffersIgnored_ = 0;
};

} // namespace quillon
