/*
 * Emulates the tower on top of EmulatedSerialPort. received() gets each written chunk with its
 * baud rate, echoes it at the probe rate and feeds it into a SerialIrLine at the infrared rate.
 * The query methods turn that line's bursts into decoded frames while holding the base class's
 * state lock.
 */
#include "EmulatedLegoTower.h"

#include <sys/ioctl.h>

namespace quillon::testbed {

EmulatedLegoTower::EmulatedLegoTower(std::string node, std::optional<UsbIdentity> usb)
    : EmulatedSerialPort(std::move(node), std::move(usb)) {}

EmulatedLegoTower::~EmulatedLegoTower() {
    shutDown();
}

int EmulatedLegoTower::inputLines(int outputLines) const {
    // Loopback: CTS is reported set exactly when RTS is.
    return (outputLines & TIOCM_RTS) != 0 ? TIOCM_CTS : 0;
}

void EmulatedLegoTower::received(const SerialChunk& chunk) {
    // An unpowered tower drops everything written to it, at any speed.
    if ((outputLinesLocked() & TIOCM_RTS) == 0) {
        return;
    }
    if (chunk.baud == kProbeBaud) {
        reply(chunk.bytes);
    } else if (chunk.baud == kInfraredBaud) {
        line_.append(chunk);
    }
}

std::vector<ReceivedFrame> EmulatedLegoTower::decodeFrames() const {
    std::vector<ReceivedFrame> frames;
    // Only bursts the line considers complete at this moment are decoded. Bursts that decode to no
    // frame are skipped.
    for (const IrBurst& burst : line_.bursts(Clock::now())) {
        if (const std::optional<DecodedIrCode> decoded = IrFrameDecoder::decode(burst.durations)) {
            frames.push_back(ReceivedFrame{decoded->code, decoded->bitCount, burst.start});
        }
    }
    return frames;
}

std::vector<ReceivedFrame> EmulatedLegoTower::frames() const {
    // decodeFrames takes no lock, so each caller provides it.
    const std::lock_guard lock(stateMutex());
    return decodeFrames();
}

bool EmulatedLegoTower::waitForFrames(std::size_t count, std::chrono::milliseconds timeout) const {
    return waitUntil(timeout, [&] { return decodeFrames().size() >= count; });
}

std::vector<IrBurst> EmulatedLegoTower::bursts() const {
    const std::lock_guard lock(stateMutex());
    return line_.bursts(Clock::now());
}

} // namespace quillon::testbed
