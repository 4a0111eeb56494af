#pragma once

#include "EmulatedSerialPort.h"
#include "IrFrameDecoder.h"

#include <array>

namespace quillon::testbed {

// Ways an emulated USB-UIRT can misbehave.
enum class UirtFault {
    None,
    BadVersionChecksum, // GETVERSION reply whose bytes do not add up to 0 mod 256
    Silent,             // answers nothing at all
    PredecessorReply,   // GETVERSION answered with 3 bytes, as its predecessor does
    TransmitRefused,    // every DOTXRAW answered with the command error 0x82
};

// One DOTXRAW command the device accepted.
struct UirtTransmission {
    std::chrono::steady_clock::time_point time;
    std::vector<std::uint8_t> command; // as received, command byte to checksum
    std::uint8_t carrier = 0;
    std::uint8_t repeat = 0;
    std::uint16_t gap = 0;
    std::vector<int> periods;      // carrier periods, mark first
    std::vector<double> durations; // microseconds
};

// A USB-UIRT on /dev/ttyUSBn: an FTDI device 0403:f850 in sysfs that speaks the transceiver's
// serial protocol. It answers GETVERSION (09 05 01 01 1A 03 04 CF), SETMODERAW and SETMODEUIR
// (0x21), and DOTXRAW: 0x80 on a bad checksum, 0x82 on a bad length or unknown command, 0x81 when
// a command stays incomplete for kInterByteTimeout, else 0x20 as sending starts; optionally 0x21
// once the frame is over (setReportsDone). Each DOTXRAW's pulse train (periods x 0.4 us x carrier
// byte) is decoded back into a robot frame.
class EmulatedUsbUirt : public EmulatedSerialPort {
public:
    static constexpr std::array<std::uint8_t, 8> kVersionReply{0x09, 0x05, 0x01, 0x01,
                                                               0x1A, 0x03, 0x04, 0xCF};
    static constexpr std::array<std::uint8_t, 3> kPredecessorReply{0x02, 0x01, 0xFD};
    static constexpr std::chrono::milliseconds kInterByteTimeout{100};

    static UsbIdentity usbIdentity();

    explicit EmulatedUsbUirt(std::string node = "/dev/ttyUSB0", UirtFault fault = UirtFault::None);
    ~EmulatedUsbUirt() override;

    void setFault(UirtFault fault);
    void setReportsDone(bool reportsDone);

    // Robot frames decoded from accepted DOTXRAW commands, with the time each was accepted.
    std::vector<ReceivedFrame> frames() const;
    bool waitForFrames(std::size_t count, std::chrono::milliseconds timeout) const;
    std::vector<UirtTransmission> transmissions() const;
    // The command byte of every well-formed command, in order (0x23 GETVERSION, 0x21, 0x36, ...).
    std::vector<std::uint8_t> commands() const;
    bool rawMode() const;

protected:
    void received(const SerialChunk& chunk) override;
    int inputLines(int outputLines) const override;

private:
    void execute(const std::vector<std::uint8_t>& command, Clock::time_point time);
    void answer(std::span<const std::uint8_t> bytes);
    void transmit(const std::vector<std::uint8_t>& command, Clock::time_point time);

    UirtFault fault_;
    bool reportsDone_ = false;
    bool rawMode_ = false;
    std::vector<std::uint8_t> pending_;
    Clock::time_point pendingSince_{};
    std::vector<std::uint8_t> commands_;
    std::vector<UirtTransmission> transmissions_;
    std::vector<ReceivedFrame> frames_;
};

} // namespace quillon::testbed
