#pragma once

#include "DotxRawFrame.h"
#include "ProntoSignal.h"
#include "UirtSerialPort.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace quillon::uuirt {

// The GETVERSION reply.
struct FirmwareInfo {
    std::uint8_t firmwareMajor = 0;
    std::uint8_t firmwareMinor = 0;
    std::uint8_t protocolMajor = 0;
    std::uint8_t protocolMinor = 0;
    std::uint8_t day = 0;
    std::uint8_t month = 0;
    std::uint8_t yearSince2000 = 0;
};

// One open transceiver: the serial line, what the device told about itself, and a worker thread
// that sends the repeats of the last code. Callers and the worker take turns on the line (one
// command with its reply at a time); a new code or a clear replaces the repeats in progress.
class UirtSession {
public:
    using Clock = std::chrono::steady_clock;

    static constexpr std::chrono::milliseconds kPowerUpDelay{100};
    static constexpr std::chrono::milliseconds kDrainSilence{200};
    static constexpr std::chrono::milliseconds kDrainLimit{2000};
    static constexpr std::chrono::milliseconds kFirstReplyTimeout{1000};
    static constexpr std::chrono::milliseconds kNextByteTimeout{20};
    // Hosts wait this multiple of a frame's duration (gap included) before the next one.
    static constexpr double kRepeatSpacing = 1.1;

    // Finds and opens the first USB-UIRT. Nothing on failure, the reason (an errno value or a
    // UUIRTDRV_ERR_* code) in `error`.
    static std::unique_ptr<UirtSession> open(int& error);

    UirtSession(const UirtSession&) = delete;
    UirtSession& operator=(const UirtSession&) = delete;
    ~UirtSession();

    // Sends the code repeatCount times (at least once): the once sequence, then the repeat sequence
    // for the remaining times, or the repeat sequence every time when there is no once sequence.
    // Returns when the device has accepted the first frame; the rest go on in the worker.
    // False with the reason in `error` when the code cannot be sent or the device does not accept it.
    bool transmit(const ProntoSignal& signal, int repeatCount, int& error);
    // Stops the repeats in progress; no frame of them goes out once this returns.
    void stopRepeats();

    const FirmwareInfo& firmware() const { return firmware_; }
    // What the device's replies mean. The GETVERSION reply: the firmware, or nothing with the reason
    // in `error`.
    static std::optional<FirmwareInfo> firmwareFromReply(const std::vector<std::uint8_t>& reply, int& error);
    // A status byte read while waiting for a DOTXRAW to be taken.
    enum class DotxRawReply { transmitting, refused, notOurs };
    static DotxRawReply dotxRawReply(std::uint8_t status);

    // No command to read or write the device's option bits is known, so they are only kept here.
    unsigned config() const;
    void setConfig(unsigned config);

private:
    struct RepeatJob {
        DotxRawFrame frame;
        long remaining = 0;
        Clock::time_point due;
        std::uint64_t generation = 0;
    };

    UirtSession(UirtSerialPort port, FirmwareInfo firmware);
    // Both with lineMutex_ held.
    bool sendFrame(const DotxRawFrame& frame, int& error);
    void noteFrameSent(const DotxRawFrame& frame);
    void repeatLoop();

    UirtSerialPort port_;
    const FirmwareInfo firmware_;

    // The serial conversation, and when the last frame (with its gap) is over.
    std::mutex lineMutex_;
    Clock::time_point lineFreeAt_{};

    // Repeat state, taken after lineMutex_ when both are needed.
    mutable std::mutex stateMutex_;
    std::condition_variable wake_;
    std::optional<RepeatJob> job_;
    std::uint64_t generation_ = 0;
    bool stopping_ = false;
    unsigned config_ = 0;

    std::thread worker_;
};

} // namespace quillon::uuirt
