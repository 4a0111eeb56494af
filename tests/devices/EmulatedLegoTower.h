#pragma once

#include "EmulatedSerialPort.h"
#include "IrFrameDecoder.h"
#include "SerialIrLine.h"

namespace quillon::testbed {

// A LEGO serial infrared tower. It is powered from RTS and loops it back to CTS (TIOCMGET shows
// CTS exactly while RTS is set). While powered:
//  - at 1200 baud it receives its own transmission, so every byte written comes back (the probe);
//  - at 115 200 baud the transmit line drives the emitter (line 0 = infrared on, see SerialIrLine);
//    the tower decodes what went out into robot frames (8/12-bit Robosapien timing, 22/30-bit
//    64-sample timing) with IrFrameDecoder. Bursts that are no frame (a lone wake-up byte) are
//    ignored.
// Other speeds do nothing.
class EmulatedLegoTower : public EmulatedSerialPort {
public:
    static constexpr int kProbeBaud = 1200;
    static constexpr int kInfraredBaud = 115200;

    explicit EmulatedLegoTower(std::string node = "/dev/ttyUSB0",
                               std::optional<UsbIdentity> usb = std::nullopt);
    ~EmulatedLegoTower() override;

    // The frames decoded so far, each with the time its first pulse went out. A frame counts once
    // the line has been idle for SerialIrLine::kBurstGapMicroseconds after it.
    std::vector<ReceivedFrame> frames() const;
    bool waitForFrames(std::size_t count, std::chrono::milliseconds timeout) const;
    // Everything that went out at 115 200 baud, as infrared bursts (complete ones only).
    std::vector<IrBurst> bursts() const;

protected:
    void received(const SerialChunk& chunk) override;
    int inputLines(int outputLines) const override;

private:
    std::vector<ReceivedFrame> decodeFrames() const;

    SerialIrLine line_{kInfraredBaud};
};

} // namespace quillon::testbed
