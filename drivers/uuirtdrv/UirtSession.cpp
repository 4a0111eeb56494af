/*
 * Opens the first transceiver found, checks it with a version request and a mode switch, and then
 * sends infrared frames and their repeats. open drains stale input and checks the version reply's
 * checksum and length. It then switches the mode before building the session, whose constructor
 * starts a worker thread running repeatLoop. transmit sends the first frame itself under
 * lineMutex_ and hands further repeats to the worker as a RepeatJob stamped with the current
 * generation; stopRepeats and each new transmit bump generation_, so a job the worker already
 * picked up is dropped when it rechecks. lineFreeAt_ spaces every frame, whether a caller or the
 * worker writes it.
 */
#include "UirtSession.h"

#include "DriverTrace.h"
#include "UirtLocator.h"
#include "uuirtdrv.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>

namespace quillon::uuirt {

namespace {

constexpr std::array<std::uint8_t, 2> kGetVersion{0x23, 0xDD};
constexpr std::array<std::uint8_t, 2> kSetModeRaw{0x21, 0xDF};
constexpr std::size_t kVersionReplySize = 8;
// kStatusOk answers the mode switch; kStatusTransmitting and any byte from kFirstErrorStatus up
// are sorted by dotxRawReply.
constexpr std::uint8_t kStatusOk = 0x21;
constexpr std::uint8_t kStatusTransmitting = 0x20;
constexpr std::uint8_t kFirstErrorStatus = 0x80;

// True when the bytes sum to 0 modulo 256; for example 0x10 and 0xF0 make 0x100, whose low byte is
// 0. An empty vector also passes, which is why firmwareFromReply tests emptiness first.
bool checksumHolds(const std::vector<std::uint8_t>& bytes) {
    unsigned sum = 0;
    for (const std::uint8_t byte : bytes) {
        sum += byte;
    }
    return (sum & 0xFF) == 0;
}

// Space-separated upper-case hex for traces: {0x0A, 0xFF} gives "0A FF", and an empty vector gives
// "nothing".
std::string hex(const std::vector<std::uint8_t>& bytes) {
    std::string text;
    for (const std::uint8_t byte : bytes) {
        // Room for two digits, the space and the terminating NUL.
        char digits[4];
        std::snprintf(digits, sizeof digits, "%02X ", byte);
        text += digits;
    }
    // Drops the space left after the last byte.
    if (!text.empty()) {
        text.pop_back();
    }
    return text.empty() ? std::string("nothing") : text;
}

} // namespace

// Every failing step returns null with `error` set. Pending input is cleared before each command,
// so that the bytes read next belong to that command's reply and not to earlier traffic.
std::unique_ptr<UirtSession> UirtSession::open(int& error) {
    const std::optional<std::string> node = findUsbUirtNode();
    if (!node) {
        trace("no USB-UIRT in /sys/class/tty");
        error = UUIRTDRV_ERR_NO_DEVICE;
        return nullptr;
    }
    trace("USB-UIRT at " + *node);
    // UirtSerialPort::open sets `error` itself on failure.
    std::optional<UirtSerialPort> port = UirtSerialPort::open(*node, error);
    if (!port) {
        return nullptr;
    }
    std::this_thread::sleep_for(kPowerUpDelay);
    if (const std::size_t stale = port->drainUntilSilent(kDrainSilence, kDrainLimit); stale > 0) {
        trace("discarded " + std::to_string(stale) + " bytes before GETVERSION");
    }

    if (!port->write(kGetVersion)) {
        error = UUIRTDRV_ERR_NO_RESP;
        return nullptr;
    }
    // Asks for up to kVersionReplySize bytes; a shorter reply comes back as a shorter vector and
    // is judged by firmwareFromReply.
    const std::vector<std::uint8_t> version =
        port->read(kVersionReplySize, kFirstReplyTimeout, kNextByteTimeout);
    trace("GETVERSION reply: " + hex(version));
    const std::optional<FirmwareInfo> firmware = firmwareFromReply(version, error);
    if (!firmware) {
        return nullptr;
    }

    // Whatever arrived after the version reply is thrown away, so that the single byte read next
    // is taken as the mode switch's status.
    port->takePending();
    if (!port->write(kSetModeRaw)) {
        error = UUIRTDRV_ERR_NO_RESP;
        return nullptr;
    }
    const std::vector<std::uint8_t> status = port->read(1, kFirstReplyTimeout, kNextByteTimeout);
    // Only exactly one byte equal to kStatusOk counts; silence or any other byte fails the open.
    if (status.size() != 1 || status[0] != kStatusOk) {
        trace("SETMODERAW reply: " + hex(status));
        error = UUIRTDRV_ERR_NO_RESP;
        return nullptr;
    }

    // The constructor is private, so make_unique cannot reach it.
    return std::unique_ptr<UirtSession>(new UirtSession(std::move(*port), *firmware));
}

std::optional<FirmwareInfo> UirtSession::firmwareFromReply(const std::vector<std::uint8_t>& reply,
                                                           int& error) {
    if (reply.empty() || !checksumHolds(reply)) {
        // Silent or garbled.
        error = UUIRTDRV_ERR_NO_RESP;
        return std::nullopt;
    }
    if (reply.size() != kVersionReplySize) {
        // A well-formed reply of another length: its predecessor or some other device.
        error = UUIRTDRV_ERR_VERSION;
        return std::nullopt;
    }
    // reply[7] is not stored; it only counts towards the checksum.
    return FirmwareInfo{reply[0], reply[1], reply[2], reply[3], reply[4], reply[5], reply[6]};
}

// Example: 0x20 gives transmitting, 0x85 gives refused and 0x21 gives notOurs, so sendFrame keeps
// waiting.
UirtSession::DotxRawReply UirtSession::dotxRawReply(std::uint8_t status) {
    if (status == kStatusTransmitting) {
        return DotxRawReply::transmitting;
    }
    // An OK for an earlier frame or received infrared is not ours.
    return status >= kFirstErrorStatus ? DotxRawReply::refused : DotxRawReply::notOurs;
}

// worker_ is declared last, so the thread starts only after the port, the mutexes and the job
// state are constructed.
UirtSession::UirtSession(UirtSerialPort port, FirmwareInfo firmware)
    : port_(std::move(port)), firmware_(firmware), worker_([this] { repeatLoop(); }) {}

// The flag is set and the job dropped under stateMutex_ before notifying, so the worker either
// sees stopping_ before it waits or is woken. join then waits out any frame the worker is sending.
UirtSession::~UirtSession() {
    {
        const std::lock_guard state(stateMutex_);
        stopping_ = true;
        job_.reset();
    }
    wake_.notify_all();
    worker_.join();
}

// Example: with once and repeat sequences and repeatCount 3, the once frame goes now and the
// worker sends the repeat frame twice. With only a repeat sequence and repeatCount 0, one repeat
// frame goes and no job is made. A code with only a once sequence goes out once, whatever
// repeatCount is.
bool UirtSession::transmit(const ProntoSignal& signal, int repeatCount, int& error) {
    std::optional<DotxRawFrame> once;
    std::optional<DotxRawFrame> repeat;
    if (!signal.once.empty()) {
        once = DotxRawFrame::fromSequence(signal.once, signal.frequencyWord);
    }
    if (!signal.repeat.empty()) {
        repeat = DotxRawFrame::fromSequence(signal.repeat, signal.frequencyWord);
    }
    // A sequence that cannot become a frame fails the call before anything is stopped or sent.
    if ((!signal.once.empty() && !once) || (!signal.repeat.empty() && !repeat)) {
        error = EINVAL;
        return false;
    }
    const long times = std::max(repeatCount, 1);
    const DotxRawFrame& first = once ? *once : *repeat;
    const long repeatsAfterFirst = repeat ? times - 1 : 0;

    // Ends earlier repeats first and waits for a frame in flight, so the worker cannot slip a
    // frame in between.
    stopRepeats();
    std::unique_lock line(lineMutex_);
    // The robot needs the previous frame and its gap to be over before a new one starts.
    while (Clock::now() < lineFreeAt_) {
        // lineFreeAt_ is read again after relocking, because another sender may have pushed it
        // later while the line was released for the sleep.
        const Clock::time_point until = lineFreeAt_;
        line.unlock();
        std::this_thread::sleep_until(until);
        line.lock();
    }
    if (!sendFrame(first, error)) {
        return false;
    }
    noteFrameSent(first);
    if (repeatsAfterFirst > 0) {
        const std::lock_guard state(stateMutex_);
        // The first repeat is due when this frame's spacing ends; the generation stamp lets a
        // later stopRepeats or transmit void the job.
        job_ = RepeatJob{*repeat, repeatsAfterFirst, lineFreeAt_, generation_};
        wake_.notify_all();
    }
    return true;
}

void UirtSession::stopRepeats() {
    {
        const std::lock_guard state(stateMutex_);
        // A job the worker copied before this point is refused when the worker rechecks its
        // generation after taking lineMutex_.
        ++generation_;
        job_.reset();
    }
    wake_.notify_all();
    // A frame already on its way finishes its conversation first.
    const std::lock_guard line(lineMutex_);
}

unsigned UirtSession::config() const {
    const std::lock_guard state(stateMutex_);
    return config_;
}

void UirtSession::setConfig(unsigned config) {
    const std::lock_guard state(stateMutex_);
    config_ = config;
}

// Reads one byte at a time until a deciding status arrives or kFirstReplyTimeout from the write
// has passed. Skipped bytes do not extend the deadline: if 400 ms go on them, the next read waits
// at most 600 ms.
bool UirtSession::sendFrame(const DotxRawFrame& frame, int& error) {
    // Received infrared shares the stream with replies: what is waiting now is not our reply.
    if (const std::vector<std::uint8_t> stale = port_.takePending(); !stale.empty()) {
        trace("discarded before DOTXRAW: " + hex(stale));
    }
    if (!port_.write(frame.bytes())) {
        error = UUIRTDRV_ERR_NO_RESP;
        return false;
    }
    const Clock::time_point deadline = Clock::now() + kFirstReplyTimeout;
    for (;;) {
        // After the deadline `left` turns negative and is clamped to zero, so one more read is
        // still tried with no wait.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        const std::vector<std::uint8_t> reply =
            port_.read(1, std::max(left, std::chrono::milliseconds(0)), std::chrono::milliseconds(0));
        if (reply.empty()) {
            trace("no reply to DOTXRAW");
            error = UUIRTDRV_ERR_NO_RESP;
            return false;
        }
        switch (dotxRawReply(reply[0])) {
        case DotxRawReply::transmitting:
            return true;
        case DotxRawReply::refused:
            trace("DOTXRAW refused: " + hex(reply));
            error = UUIRTDRV_ERR_NO_RESP;
            return false;
        case DotxRawReply::notOurs:
            trace("ignored while waiting for DOTXRAW: " + hex(reply));
            break;
        }
    }
}

// Example: a frame lasting 100 ms keeps the line busy until 110 ms from now.
void UirtSession::noteFrameSent(const DotxRawFrame& frame) {
    lineFreeAt_ =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(frame.duration() * kRepeatSpacing);
}

// Holds stateMutex_ except while sending. To keep lineMutex_ first in the lock order, the state
// lock is released before the line lock is taken and then retaken. The job may be stopped or
// replaced in that window, hence the recheck. The frame is copied so that the send runs without
// stateMutex_, which leaves config() and stopRepeats free to proceed.
void UirtSession::repeatLoop() {
    std::unique_lock state(stateMutex_);
    while (!stopping_) {
        if (!job_) {
            wake_.wait(state);
            continue;
        }
        if (Clock::now() < job_->due) {
            wake_.wait_until(state, job_->due);
            continue;
        }
        const std::uint64_t generation = job_->generation;
        state.unlock();
        std::unique_lock line(lineMutex_);
        state.lock();
        if (stopping_ || !job_ || job_->generation != generation) {
            continue;
        }
        const DotxRawFrame frame = job_->frame;
        state.unlock();
        int error = 0;
        const bool sent = sendFrame(frame, error);
        if (sent) {
            noteFrameSent(frame);
        }
        // Read while lineMutex_ is still held, since lineFreeAt_ is guarded by it.
        const Clock::time_point nextDue = lineFreeAt_;
        line.unlock();
        state.lock();
        // Only the job this pass sent for is updated; a replacement from transmit keeps its own
        // count. Example: remaining 2 drops to 1 with the next due at nextDue, then drops to 0 and
        // the job ends.
        if (job_ && job_->generation == generation) {
            if (!sent) {
                trace("repeats stopped: the device did not take a frame");
                // The failure reaches only the trace; no caller learns of it.
                job_.reset();
            } else if (--job_->remaining <= 0) {
                job_.reset();
            } else {
                job_->due = nextDue;
            }
        }
    }
}

} // namespace quillon::uuirt
