#include "LegoSendCommandThread.h"

#include "QuillonError.h"
#include "SerialPort.h"

#include <algorithm>
#include <thread>

namespace quillon {

namespace {

constexpr auto kWakeUpPause = std::chrono::milliseconds(100);
constexpr auto kRepeatPeriod = std::chrono::milliseconds(50);

} // namespace

TLegoSendCommandThread::TLegoSendCommandThread(TSerialPort& port) : port_(port) {}

TLegoSendCommandThread::~TLegoSendCommandThread() {
    stopAndJoin();
}

void TLegoSendCommandThread::wakeUpTower() {
    const uint8_t zero = 0;
    if (!port_.writeAll(&zero, 1) || !port_.drain()) {
        throw EQuillonError("(TLegoSerialTower.sapienSend) Unable to write to file, error: " +
                            std::to_string(port_.lastError()) + ".");
    }
    std::this_thread::sleep_for(kWakeUpPause);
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
    if (sending_) {
        const uint64_t request = generation_;
        const bool first = pending_;
        const int32_t code = code_;
        pending_ = false;
        // The port is written with the lock released, so callers never wait for the serial line.
        bool written = !first || hardwareCall(lock, request, [this] { wakeUpTower(); });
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
