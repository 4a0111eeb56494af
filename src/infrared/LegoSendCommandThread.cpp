#include "LegoSendCommandThread.h"

#include "QuillonError.h"
#include "SerialPort.h"

#include <algorithm>
#include <thread>
#include <utility>

namespace quillon {

namespace {

constexpr auto kRepeatPeriod = std::chrono::milliseconds(50);

} // namespace

TLegoSendCommandThread::TLegoSendCommandThread(TSerialPort& port) : port_(port) {}

TLegoSendCommandThread::~TLegoSendCommandThread() {
    stopAndJoin();
}

void TLegoSendCommandThread::wakeAhead() {
    {
        const std::lock_guard lock(lock_);
        // A tower that is sending is awake.
        if (sending_ || ended_ || terminated()) {
            return;
        }
        wakeAheadWanted_ = true;
        // Wakes the idle thread the way a clear does: pending without a request behind it.
        pending_ = true;
    }
    wake_.notify_all();
}

// Why a wake-up byte can never be taken for a command: the byte 0 at 115 200 baud holds the line at 0
// for its start bit and eight data bits, one infrared pulse of 78 microseconds (three cycles of the
// tower's carrier), and the stop bit and the idle line end it. A robot frame opens with a header pulse
// of 6.7 ms (2.8 ms for the 22- and 30-bit codes) followed by 8 to 30 bits in units of 0.56 to 0.83 ms:
// a lone pulse a tenth of one unit long decodes as no frame.
bool TLegoSendCommandThread::writeWakeUpByte() {
    const uint8_t zero = 0;
    return port_.writeAll(&zero, 1) && port_.drain();
}

void TLegoSendCommandThread::wakeUpTower(bool wakeUpByte, Clock::duration pause) {
    if (wakeUpByte && !writeWakeUpByte()) {
        throw EQuillonError("(TLegoSerialTower.sapienSend) Unable to write to file, error: " +
                            std::to_string(port_.lastError()) + ".");
    }
    std::this_thread::sleep_for(pause);
}

void TLegoSendCommandThread::writeCode(int32_t code) {
    encoder_.sapienSend(static_cast<uint32_t>(code));
    const std::vector<uint8_t> bytes = encoder_.bytes();
    if (!port_.writeAll(bytes.data(), bytes.size())) {
        throw EQuillonError("(TLegoSerialTower.sapienSend) Unable to write to file, error: " +
                            std::to_string(port_.lastError()) + ".");
    }
}

void TLegoSendCommandThread::DoExecute() {
    std::unique_lock lock(lock_);
    if (std::exchange(wakeAheadWanted_, false) && !sending_) {
        // The port is written with the lock released, so callers never wait for the serial line. A
        // failure here is left to the request that may follow, which wakes the tower itself.
        lock.unlock();
        const bool woken = writeWakeUpByte();
        lock.lock();
        if (woken) {
            wokenAhead_ = true;
            wokenAheadAt_ = Clock::now();
        }
    }
    if (sending_) {
        const uint64_t request = generation_;
        const bool first = pending_;
        const int32_t code = code_;
        pending_ = false;
        // Only the first request after a wake-up ahead uses it: the next ones keep the pause that
        // parts their frames from the frames before.
        bool wakeUpByte = true;
        Clock::duration pause = kWakeUpPause;
        if (first && std::exchange(wokenAhead_, false)) {
            const Clock::duration awake = Clock::now() - wokenAheadAt_;
            if (awake < kAwakeWindow) {
                wakeUpByte = false;
                pause = std::max(Clock::duration::zero(), pause - awake);
            }
        }
        bool written = !first || hardwareCall(lock, request, [&] { wakeUpTower(wakeUpByte, pause); });
        if (written && first && generation_ == request) {
            startTime_ = Clock::now();
        }
        if (written && generation_ == request) {
            written = hardwareCall(lock, request, [&] { writeCode(code); });
        }
        if (written && generation_ == request) {
            countSentFrame();
        }
    }
    if (!sending_) {
        idle(lock, kRepeatPeriod);
        return;
    }
    // The gap between repeated frames, cut short by a new request or a clear.
    waitFor(lock, kRepeatPeriod, [this] { return pending_ || !sending_; });
}

} // namespace quillon
