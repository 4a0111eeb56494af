#pragma once

#include "CodeTable.h"
#include "QuillonError.h"
#include "TextHelpers.h"

#include <chrono>
#include <memory>
#include <string>

namespace quillon {

class TUirtDriverLibrary;

// Detection or creation found that a transmitter was unplugged: the program goes on without one.
class EDeviceUnplugged : public EQuillonError {
public:
    using EQuillonError::EQuillonError;
};

// The transmitter the program found at start-up (none: commands are looked up but nothing is sent),
// the warning to show, and the device line of the About window.
struct TDeviceDetection {
    std::unique_ptr<class TInfraredDevice> device;
    std::string message;
    std::string aboutLabel;
};

// Which transmitters detection may take: only real ones, the virtual robot when no real one is
// there, or the virtual robot without looking for real ones.
enum class TDeviceChoice { realOnly, realThenVirtual, virtualRobot };

// Common base of the infrared transmitters: the table from command names to the device's codes and
// the operations the transmit object uses. Sending never blocks the caller: each device hands its
// requests to a sender thread of its own.
class TInfraredDevice {
public:
    static constexpr const char* kNoDeviceMessage =
        "A USB-UIRT infrared transceiver was not detected and a Lego Serial Tower was not found.\r\n\r\n"
        "You will be able to use the software but when you play a script \r\nyou will not see your "
        "Robosapien move.  If you have a USB-UIRT \r\ninstalled, please visit the technical support "
        "forum.  See the Help \r\nsection for more information and to get a link to the support \r\nforum.";

    static constexpr const char* kVirtualRobotMessage =
        "Until a transmitter is connected, Quillon shows the commands on the Virtual Robot window.";

    // The USB-UIRT first (unless the arguments hold "-NOUSB" in any letter case), then a LEGO tower,
    // then a Linux infrared transmitter, then (as the choice allows) the virtual robot. Without a
    // real transmitter, the message also names the infrared devices the user may not open, and
    // says so when the virtual robot stands in.
    static TDeviceDetection initDevice(const std::string& robotName, const TDynamicStringArray& arguments,
                                       TUirtDriverLibrary& uirtLibrary,
                                       TDeviceChoice choice = TDeviceChoice::realOnly);
    // The virtual robot when quillon.ini chooses it ([MAIN_CONFIGURATION] INFRARED_DEVICE=virtual),
    // else `otherwise`.
    static TDeviceChoice choiceFromSettings(TDeviceChoice otherwise);
    // The serial port quillon.ini keeps the LEGO tower on ([MAIN_CONFIGURATION] TOWER_PORT); empty:
    // every serial port is tried.
    static std::string towerPortFromSettings();

    virtual ~TInfraredDevice();

    // Sends the command's code; "none" codes are skipped silently.
    virtual void transmit(const std::string& commandName, int repeatCount, int durationMs) = 0;
    virtual void loadCommandNameToCodeTable(const std::string& robotName);
    // The device's part of the code table's name: "uirt", "lego-serial" or "lirc" (also the virtual
    // robot's).
    virtual std::string primaryFilenameID() const = 0;
    virtual std::string deviceID() const = 0;
    // Ends a transmission that repeats until cleared.
    virtual void Clear() {}
    // A request may come soon: a transmitter that needs time to get ready starts now, sending nothing
    // a robot would take for a command. Never waits and never fails.
    virtual void wakeAhead() {}
    virtual void sendInteger(int32_t /*value*/, int /*repeatCount*/, int /*durationMs*/) {}
    // Whether sendInteger puts anything on the air (only a transmitter that draws the waveform itself).
    virtual bool canSendInteger() const { return false; }
    // Waits until the sender thread has no request left; false on time-out.
    virtual bool waitUntilIdle(std::chrono::milliseconds timeout) = 0;
    // Why the last request could not be sent (it was also reported to the worker exception
    // handler); empty when it went out or is still going.
    virtual std::string lastFailure() const { return {}; }

    // Raises when the table has no entry, or an empty one, for the command, or a code this
    // transmitter cannot send; the error names the table's file (and line).
    std::string commandNameToTransmitCode(const std::string& commandName) const;
    const TCodeTable& codeTable() const { return codeTable_; }

protected:
    TInfraredDevice() = default;
    // Raises, saying why, when the code (never "none") is not one this transmitter can send.
    virtual void checkCode(const std::string& /*code*/) const {}
    // The error of a command whose code cannot be sent, naming its table line; for a transmitter that
    // checks the code as it reads it for sending.
    [[noreturn]] void raiseUnsendableCode(const std::string& commandName, const EQuillonError& why) const;

private:
    TCodeTable codeTable_;
};

} // namespace quillon
