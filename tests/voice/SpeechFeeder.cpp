/*
 * Plays queued 16-bit samples into the recording pipe from a background thread at 8000 samples a
 * second, and writes silence whenever the queue is empty so the pipe never goes quiet. say()
 * appends samples under the mutex. run() takes 160 samples per 20 ms step, writes them, then
 * advances written_ and notifies changed_. Waiters count positions in one running sample count
 * that includes silence, and lastSoundStart_ marks where the latest sound begins, so a marker is
 * an offset into that sound. The destructor stops and joins the thread before it closes the pipe.
 */
#include "SpeechFeeder.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <stdexcept>
#include <unistd.h>

namespace quillon::testbed {

namespace {

// Written in steps of 20 ms, paced by the clock.
constexpr int kStepSamples = SpeechFeeder::kRate / 50;

} // namespace

// Without the variable there is nothing to write to, so construction fails before any thread
// exists.
SpeechFeeder::SpeechFeeder() {
    const char* fifo = std::getenv("QUILLON_TEST_SPEECH_FIFO");
    if (fifo == nullptr || *fifo == '\0') {
        throw std::runtime_error(
            "run through tests/voice/with-pulseaudio, which starts the PulseAudio server "
            "recording from a pipe");
    }
    // Non-blocking: while nobody records, the server stops reading the pipe, and the sound of that time
    // is lost as it is in a room.
    pipe_ = ::open(fifo, O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    // Throwing here means no thread was started and the destructor will not run.
    if (pipe_ < 0) {
        throw std::runtime_error(std::string("cannot open the recording pipe ") + fifo);
    }
    // A small pipe: what nobody read is not heard seconds later, as a microphone keeps nothing either.
    ::fcntl(pipe_, F_SETPIPE_SZ, 4096);
    // The thread starts last, once pipe_ is valid, because run() writes to it straight away.
    thread_ = std::thread([this] { run(); });
}

// stop_ is set under the lock so run() sees it at its next step, and the join comes before close
// so the thread never writes to a closed descriptor.
SpeechFeeder::~SpeechFeeder() {
    {
        const std::lock_guard lock(mutex_);
        stop_ = true;
    }
    changed_.notify_all();
    thread_.join();
    ::close(pipe_);
}

// Decodes little-endian 16-bit samples: the bytes 0x34, 0x12 give 0x1234. An odd trailing byte is
// dropped by the halving.
std::vector<int16_t> SpeechFeeder::readRaw(const std::string& rawFile) {
    std::ifstream in(rawFile, std::ios::binary);
    if (!in) {
        throw std::runtime_error("missing " + rawFile);
    }
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
    std::vector<int16_t> samples(bytes.size() / 2);
    for (size_t i = 0; i < samples.size(); ++i) {
        samples[i] = static_cast<int16_t>(static_cast<uint8_t>(bytes[2 * i]) |
                                          (static_cast<uint8_t>(bytes[2 * i + 1]) << 8));
    }
    return samples;
}

void SpeechFeeder::say(const std::vector<int16_t>& samples, double gain) {
    {
        const std::lock_guard lock(mutex_);
        // taken_ counts samples already pulled into chunks, so the new sound begins after those
        // plus whatever is still queued. For example, taken_ 320 with 100 queued puts the start at
        // 420, and any earlier queued sound is no longer what markers refer to.
        lastSoundStart_ = taken_ + queue_.size();
        for (const int16_t sample : samples) {
            // Scaling saturates instead of wrapping: 20000 at gain 2 gives 40000, which is clamped
            // to 32767.
            const double scaled = std::clamp(std::round(sample * gain), -32768.0, 32767.0);
            queue_.push_back(static_cast<int16_t>(scaled));
        }
    }
    changed_.notify_all();
}

void SpeechFeeder::sayFile(const std::string& rawFile, double gain) {
    say(readRaw(rawFile), gain);
}

SpeechFeeder::Clock::time_point SpeechFeeder::waitUntilPlayed(size_t marker,
                                                              std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    // The wait ends once the chunk holding that sample has been written, since written_ moves in
    // whole chunks of 160.
    const uint64_t target = lastSoundStart_ + marker;
    changed_.wait_for(lock, timeout, [&] { return written_ >= target; });
    return lastWriteTime_;
}

bool SpeechFeeder::waitUntilQuiet(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return queue_.empty(); });
}

bool SpeechFeeder::played(size_t marker, Clock::time_point& when) {
    const std::lock_guard lock(mutex_);
    // Example: lastSoundStart_ 420 and marker 8000 give a target of 8420, reported 1,052,500 µs
    // after start_.
    const uint64_t target = lastSoundStart_ + marker;
    if (written_ < target) {
        return false;
    }
    // Paced in real time: sample n goes out n / rate after the start.
    when = start_ + std::chrono::microseconds(target * 1'000'000 / kRate);
    return true;
}

void SpeechFeeder::run() {
    const Clock::time_point start = Clock::now();
    {
        const std::lock_guard lock(mutex_);
        start_ = start;
    }
    uint64_t step = 0;
    std::vector<int16_t> chunk(kStepSamples);
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            if (stop_) {
                return;
            }
            // taken_ grows by the full chunk, silence padding included, under the same lock that
            // empties the queue, so the sum of taken_ and the queue length read by say() already
            // covers this chunk.
            taken_ += chunk.size();
            for (int16_t& sample : chunk) {
                if (queue_.empty()) {
                    sample = 0;
                } else {
                    sample = queue_.front();
                    queue_.pop_front();
                }
            }
        }
        const auto* bytes = reinterpret_cast<const char*>(chunk.data());
        size_t left = chunk.size() * sizeof(int16_t);
        while (left > 0) {
            const ssize_t done = ::write(pipe_, bytes, left);
            if (done < 0 && errno == EAGAIN) {
                break; // the pipe is full: nobody listens
            }
            // Any other write error, or a zero-byte write, ends the thread for good, and later
            // waits for unwritten samples then only time out.
            if (done <= 0) {
                return;
            }
            bytes += done;
            left -= static_cast<size_t>(done);
        }
        {
            const std::lock_guard lock(mutex_);
            // The chunk counts as written even when a full pipe made it drop, so positions keep
            // following the clock.
            written_ += chunk.size();
            lastWriteTime_ = Clock::now();
        }
        changed_.notify_all();
        ++step;
        // Sleeping until an absolute time measured from start keeps drift from building up: step
        // 50 wakes exactly 1 s after start.
        std::this_thread::sleep_until(start +
                                      std::chrono::microseconds(step * 1'000'000 * kStepSamples / kRate));
    }
}

} // namespace quillon::testbed
