#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quillon::testbed {

// Feeds the private PulseAudio server's recording pipe (tests/voice/with-pulseaudio) the way a
// microphone delivers sound: without a break and in real time, silence when nobody speaks. A pipe
// source that nobody writes to delivers nothing at all, which the program takes for a lost device.
class SpeechFeeder {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr int kRate = 8000;

    // Opens the pipe named by QUILLON_TEST_SPEECH_FIFO; throws std::runtime_error without one.
    SpeechFeeder();
    ~SpeechFeeder();
    SpeechFeeder(const SpeechFeeder&) = delete;
    SpeechFeeder& operator=(const SpeechFeeder&) = delete;

    // Queues 16-bit samples (8000 per second), scaled by gain; they go out after what is queued.
    void say(const std::vector<int16_t>& samples, double gain = 1.0);
    // A raw file as make-utterances writes it.
    void sayFile(const std::string& rawFile, double gain = 1.0);
    // When the sample at index `marker` of the last queued sound went into the pipe (blocks until then).
    Clock::time_point waitUntilPlayed(size_t marker, std::chrono::milliseconds timeout);
    // The same without waiting: false while the sample has not gone out yet.
    bool played(size_t marker, Clock::time_point& when);
    // Waits until everything queued has gone out.
    bool waitUntilQuiet(std::chrono::milliseconds timeout);

    static std::vector<int16_t> readRaw(const std::string& rawFile);

private:
    void run();

    int pipe_ = -1;
    std::thread thread_;
    // Guards queue_, the counters and stop_; changed_ tells of progress.
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<int16_t> queue_;
    // Samples taken for writing and written so far (silence included), and where the last queued sound
    // starts in that count.
    uint64_t taken_ = 0;
    uint64_t written_ = 0;
    uint64_t lastSoundStart_ = 0;
    Clock::time_point lastWriteTime_;
    // Where the clock stood when the pacing started, for the time of any sample written.
    Clock::time_point start_;
    bool stop_ = false;
};

} // namespace quillon::testbed
