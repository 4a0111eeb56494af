/*
 * Emulates an infrared transceiver on an emulated serial port. Each chunk the code under test
 * writes reaches received(), which adds it to pending_, splits the buffer into commands by first
 * byte and length, and passes each complete command to execute(). execute() checks the checksum,
 * records the command byte and answers the mode and version commands itself; a DOTXRAW goes to
 * transmit(), which parses it into a UirtTransmission, turns carrier periods into microseconds and
 * decodes them into a frame. Every reply goes through answer(), and all of this runs with
 * stateMutex() held.
 */
#include "EmulatedUsbUirt.h"

#include <sys/ioctl.h>

namespace quillon::testbed {

namespace {

constexpr std::uint8_t kSetModeUir = 0x20;
constexpr std::uint8_t kSetModeRaw = 0x21;
constexpr std::uint8_t kGetVersion = 0x23;
constexpr std::uint8_t kDotxRaw = 0x36;

// Reply bytes only go from device to host, so sharing values with command bytes causes no clash.
constexpr std::uint8_t kTransmitting = 0x20;
constexpr std::uint8_t kOk = 0x21;
constexpr std::uint8_t kChecksumError = 0x80;
constexpr std::uint8_t kTimeoutError = 0x81;
constexpr std::uint8_t kCommandError = 0x82;

// carrier repeat gap_hi gap_lo nbytes, then the checksum.
constexpr std::size_t kDotxRawFixedLength = 6;
// Multiplied by the low seven bits of the carrier byte to get one carrier period: carrier byte
// 0x41 (65) gives 26 microseconds.
constexpr double kCarrierStepMicroseconds = 0.4;

// A command holds when all its bytes, checksum included, sum to 0 mod 256: {0x23, 0xDD} sums to
// 0x100, whose low byte is 0.
bool checksumHolds(const std::vector<std::uint8_t>& bytes) {
    unsigned sum = 0;
    for (const std::uint8_t byte : bytes) {
        sum += byte;
    }
    return (sum & 0xFF) == 0;
}

} // namespace

UsbIdentity EmulatedUsbUirt::usbIdentity() {
    return UsbIdentity{"0403", "f850", "FTDI", "USB-UIRT", "ftdi_sio"};
}

EmulatedUsbUirt::EmulatedUsbUirt(std::string node, UirtFault fault)
    : EmulatedSerialPort(std::move(node), usbIdentity()), fault_(fault) {}

EmulatedUsbUirt::~EmulatedUsbUirt() {
    shutDown();
}

// received() reads fault_ with stateMutex() held on the emulation's side, so a change from the
// test takes the same lock.
void EmulatedUsbUirt::setFault(UirtFault fault) {
    const std::lock_guard lock(stateMutex());
    fault_ = fault;
}

void EmulatedUsbUirt::setReportsDone(bool reportsDone) {
    const std::lock_guard lock(stateMutex());
    reportsDone_ = reportsDone;
}

std::vector<ReceivedFrame> EmulatedUsbUirt::frames() const {
    const std::lock_guard lock(stateMutex());
    return frames_;
}

// waitUntil() evaluates the lambda with stateMutex() held, so frames_ can be read directly.
bool EmulatedUsbUirt::waitForFrames(std::size_t count, std::chrono::milliseconds timeout) const {
    return waitUntil(timeout, [&] { return frames_.size() >= count; });
}

std::vector<UirtTransmission> EmulatedUsbUirt::transmissions() const {
    const std::lock_guard lock(stateMutex());
    return transmissions_;
}

std::vector<std::uint8_t> EmulatedUsbUirt::commands() const {
    const std::lock_guard lock(stateMutex());
    return commands_;
}

bool EmulatedUsbUirt::rawMode() const {
    const std::lock_guard lock(stateMutex());
    return rawMode_;
}

// The FTDI chip is always ready.
int EmulatedUsbUirt::inputLines(int) const {
    // Reporting CTS lets writes leave the port even when the code under test turns on CRTSCTS.
    return TIOCM_CTS | TIOCM_DSR;
}

// Called with stateMutex() held from received(); under the Silent fault every reply, error codes
// included, is dropped.
void EmulatedUsbUirt::answer(std::span<const std::uint8_t> bytes) {
    if (fault_ != UirtFault::Silent) {
        reply(bytes);
    }
}

void EmulatedUsbUirt::received(const SerialChunk& chunk) {
    // Stale bytes are only noticed when the next chunk arrives, not by a timer. With 0x36 sent
    // alone and the rest 150 ms later, the partial command gets 0x81 and is dropped, and the new
    // chunk is parsed as a fresh command.
    if (!pending_.empty() && chunk.time - pendingSince_ > kInterByteTimeout) {
        const std::uint8_t timeout = kTimeoutError;
        answer({&timeout, 1});
        pending_.clear();
    }
    if (pending_.empty()) {
        pendingSince_ = chunk.time;
    }
    pending_.insert(pending_.end(), chunk.bytes.begin(), chunk.bytes.end());
    while (!pending_.empty()) {
        std::size_t length = 0;
        // Mode and version commands are the command byte plus checksum; a DOTXRAW's second byte
        // counts the bytes that follow it, so 0x36 0x0A means 12 bytes in all.
        switch (pending_[0]) {
        case kSetModeUir:
        case kSetModeRaw:
        case kGetVersion:
            length = 2;
            break;
        case kDotxRaw:
            if (pending_.size() < 2) {
                return;
            }
            length = 2 + pending_[1];
            break;
        // An unknown first byte discards the whole buffer, including any later commands that came
        // in the same chunk.
        default: {
            const std::uint8_t error = kCommandError;
            answer({&error, 1});
            pending_.clear();
            return;
        }
        }
        if (pending_.size() < length) {
            return;
        }
        const std::vector<std::uint8_t> command(pending_.begin(),
                                                pending_.begin() + static_cast<std::ptrdiff_t>(length));
        pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(length));
        // The inter-byte timeout of the next partial command counts from this chunk.
        pendingSince_ = chunk.time;
        execute(command, chunk.time);
    }
}

void EmulatedUsbUirt::execute(const std::vector<std::uint8_t>& command, Clock::time_point time) {
    if (!checksumHolds(command)) {
        const std::uint8_t error = kChecksumError;
        answer({&error, 1});
        return;
    }
    // Only commands with a valid checksum are recorded, including a DOTXRAW that transmit() then
    // refuses.
    commands_.push_back(command[0]);
    switch (command[0]) {
    case kSetModeUir:
    case kSetModeRaw: {
        rawMode_ = command[0] == kSetModeRaw;
        const std::uint8_t ok = kOk;
        answer({&ok, 1});
        break;
    }
    case kGetVersion:
        if (fault_ == UirtFault::PredecessorReply) {
            answer(kPredecessorReply);
        } else if (fault_ == UirtFault::BadVersionChecksum) {
            // The version reply sums to 0x100, so flipping the low bit of its last byte leaves a
            // sum off by one and fails the checksum.
            std::array<std::uint8_t, 8> garbled = kVersionReply;
            garbled.back() ^= 0x01;
            answer(garbled);
        } else {
            answer(kVersionReply);
        }
        break;
    default:
        // received() passes only four command bytes on, so this is reached only by DOTXRAW.
        transmit(command, time);
        break;
    }
    notifyChanged();
}

void EmulatedUsbUirt::transmit(const std::vector<std::uint8_t>& command, Clock::time_point time) {
    const std::uint8_t commandError = kCommandError;
    // Layout: [1] length, [2] carrier, [3] repeat, [4..5] gap, [6] data count, data, checksum.
    // With length 10 the command has 12 bytes, so the count must be 4 and the data fills bytes 7
    // to 10.
    if (fault_ == UirtFault::TransmitRefused || command.size() < 2 + kDotxRawFixedLength ||
        command[6] != command[1] - kDotxRawFixedLength) {
        answer({&commandError, 1});
        return;
    }
    UirtTransmission sent;
    sent.time = time;
    sent.command = command;
    sent.carrier = command[2];
    sent.repeat = command[3];
    sent.gap = static_cast<std::uint16_t>(command[4] << 8 | command[5]);
    const std::size_t dataEnd = command.size() - 1;
    // A data byte with bit 7 clear is a count of 0 to 127; with it set, its low seven bits and the
    // next byte form a 15-bit count, so 0x81 0x2C gives 300. A set bit 7 on the last data byte has
    // no partner, so the command is refused.
    for (std::size_t i = 7; i < dataEnd; ++i) {
        if ((command[i] & 0x80) == 0) {
            sent.periods.push_back(command[i]);
        } else if (i + 1 < dataEnd) {
            sent.periods.push_back((command[i] & 0x7F) << 8 | command[i + 1]);
            ++i;
        } else {
            answer({&commandError, 1});
            return;
        }
    }
    // Bit 7 of the carrier byte only says "unmodulated"; the period is in the low bits.
    const double period = kCarrierStepMicroseconds * (sent.carrier & 0x7F);
    // With carrier 0x41 and a count of 300, that span lasts 7800 microseconds; total is the length
    // of the whole train.
    double total = 0;
    for (const int periods : sent.periods) {
        sent.durations.push_back(periods * period);
        total += periods * period;
    }
    const std::uint8_t transmitting = kTransmitting;
    answer({&transmitting, 1});
    // The done reply 0x21 is scheduled for when the pulse train would end.
    if (reportsDone_ && fault_ != UirtFault::Silent) {
        replyAfter({kOk}, std::chrono::duration_cast<Clock::duration>(
                              std::chrono::duration<double, std::micro>(total)));
    }
    // Trains the decoder does not recognise still appear in transmissions_, but not in frames_.
    if (const std::optional<DecodedIrCode> decoded = IrFrameDecoder::decode(sent.durations)) {
        frames_.push_back(ReceivedFrame{decoded->code, decoded->bitCount, time});
    }
    transmissions_.push_back(std::move(sent));
}

} // namespace quillon::testbed
