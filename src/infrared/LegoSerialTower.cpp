/*
 * Finds a LEGO serial tower and sends robot codes through it. initDevice probes ports in order and
 * stores the first that answers in detectedPort. The constructor needs that port: it opens it at
 * 115 200 baud and starts a send thread that shares port_. The overrides hand requests to that
 * thread, while checkCode keeps table codes to one frame length.
 */
#include "LegoSerialTower.h"

#include "Conversions.h"
#include "LegoSendCommandThread.h"
#include "RobotIrFrame.h"
#include "SharedConstants.h"
#include "SysfsTty.h"
#include "Trace.h"

#include <thread>

namespace quillon {

namespace {

constexpr int kProbeBaud = 1200;
constexpr int kSendBaud = 115200;
constexpr auto kProbePause = std::chrono::milliseconds(100);

// At most sixteen paths, ttyS0 to ttyS7 then ttyUSB0 to ttyUSB7, minus any whose USB id is the
// USB-UIRT's.
std::vector<std::string> candidatePorts() {
    std::vector<std::string> ports;
    for (const char* kind : {"ttyS", "ttyUSB"}) {
        for (int i = 0; i < 8; ++i) {
            const std::string name = kind + std::to_string(i);
            const auto usb = usbIdOfTty(name);
            if (usb && usb->vendor == kUsbUirtId.vendor && usb->product == kUsbUirtId.product) {
                continue; // a USB-UIRT is no tower, and probing it would upset it
            }
            ports.push_back("/dev/" + name);
        }
    }
    return ports;
}

} // namespace

std::string TLegoSerialTower::detectedPort;

// CTS must follow RTS up and then down, and the two bytes written must come back. The same code
// stands for either RTS step, either CTS read and either mismatch, so -13 does not say which
// direction failed.
int TLegoSerialTower::probe(const std::string& portPath) {
    TSerialPort port; // closed again however the probe ends
    if (!port.open(portPath)) {
        return -1;
    }
    if (!port.configure(kProbeBaud)) {
        return -3;
    }
    if (!port.setReadTimeout(kProbePause)) {
        return -5;
    }
    bool cts = false;
    if (!port.setRTS(true)) {
        return -11;
    }
    if (!port.getCTS(cts)) {
        return -12;
    }
    if (!cts) {
        return -13;
    }
    if (!port.setRTS(false)) {
        return -11;
    }
    if (!port.getCTS(cts)) {
        return -12;
    }
    if (cts) {
        return -13;
    }
    // The tower's emitter needs RTS: raised again, it hears its own two bytes.
    if (!port.setRTS(true)) {
        return -11;
    }
    std::this_thread::sleep_for(kProbePause);
    const uint8_t ping[2] = {'!', '1'};
    if (!port.writeAll(ping, sizeof ping)) {
        return -6;
    }
    // The drain result is not checked; only the echo read below decides.
    port.drain();
    std::this_thread::sleep_for(kProbePause);
    uint8_t echo[2] = {};
    const long got = port.readSome(echo, sizeof echo);
    if (got < 0) {
        return -8;
    }
    // Fewer than two bytes within the pause, such as one echoed byte, gives -9.
    return got < 2 ? -9 : 1;
}

bool TLegoSerialTower::initDevice(const std::string& onlyPort) {
    // With a port setting only that port is probed. When nothing answers, detectedPort keeps
    // whatever it held.
    for (const std::string& port : onlyPort.empty() ? candidatePorts() : std::vector<std::string>{onlyPort}) {
        const int result = probe(port);
        trace("infrared", "LEGO tower probe of " + port + ": " + std::to_string(result));
        if (result == 1) {
            detectedPort = port;
            return true;
        }
    }
    return false;
}

TLegoSerialTower::TLegoSerialTower(const std::string& robotName) {
    loadCommandNameToCodeTable(robotName);
    // Empty means no successful initDevice has run in this process.
    if (detectedPort.empty()) {
        throw EQuillonError(
            "(TLegoSerialTower.Create) You must first call initDevice() before creating this object.");
    }
    openLegoSerialTower(detectedPort);
    // The thread holds a reference to port_, so it starts only once the port is open and
    // configured.
    sender_ = std::make_unique<TLegoSendCommandThread>(port_);
    sender_->start();
}

TLegoSerialTower::~TLegoSerialTower() {
    // The thread stops before the port it writes to is closed.
    sender_.reset();
    port_.close();
}

void TLegoSerialTower::openLegoSerialTower(const std::string& portPath) {
    const std::string context = "(TLegoSerialTower.openLegoSerialTower) ";
    if (!port_.open(portPath)) {
        throw EQuillonError(context + "Unable to open the com part, name: " + portPath + ".");
    }
    if (!port_.configure(kSendBaud)) {
        const int error = port_.lastError();
        // Closed here because a throwing constructor never runs the destructor.
        port_.close();
        throw EQuillonError(context + "SetCommState() failed with error: " + std::to_string(error) + ".");
    }
    // The tower powers its infrared side from RTS.
    port_.setRTS(true);
}

void TLegoSerialTower::transmit(const std::string& commandName, int repeatCount, int durationMs) {
    const std::string code = commandNameToTransmitCode(commandName);
    // Empty and "none" codes send nothing; a missing or unsendable code has already thrown.
    if (code.empty() || sameText(code, LABEL_NONE)) {
        return;
    }
    sender_->send(strToInt(code), repeatCount, durationMs);
}

namespace {

// 8 or 12 for a robot code, else 0.
int robotCodeBits(int32_t value) {
    return value < 0 ? 0 : robotCodeBitCount(static_cast<uint32_t>(value));
}

} // namespace

void TLegoSerialTower::checkCode(const std::string& code) const {
    const int32_t value = strToInt(code);
    const int bits = robotCodeBits(value);
    if (bits == 0) {
        throw EQuillonError("(TLegoSerialTower.checkCode) " + SStr(value) +
                            " is not a robot code; robot codes are 0 to 4095.");
    }
    // Only the first entry whose code converts is compared, and then the loop returns. If that
    // entry is no robot code, any robot code passes. A first numeric entry of 8 bits refuses a
    // 12-bit value.
    for (const TCodeEntry& entry : codeTable().entries()) {
        int firstBits = 0;
        try {
            firstBits = robotCodeBits(strToInt(entry.code));
        } catch (const EConvertError&) {
            continue; // "none", or a code that is refused when it is sent
        }
        if (firstBits != 0 && firstBits != bits) {
            throw EQuillonError("(TLegoSerialTower.checkCode) " + SStr(value) + " is a " + SStr(bits) +
                                "-bit code, but this table's robot takes " + SStr(firstBits) +
                                "-bit codes (" + inputExcerpt(entry.name + "=" + entry.code, 80) + ", line " +
                                SStr(entry.lineNumber) + ").");
        }
        return;
    }
}

void TLegoSerialTower::sendInteger(int32_t value, int repeatCount, int durationMs) {
    // Skips the table and checkCode: any int32 value is encoded as given.
    sender_->send(value, repeatCount, durationMs);
}

void TLegoSerialTower::Clear() {
    sender_->Clear();
}

void TLegoSerialTower::wakeAhead() {
    sender_->wakeAhead();
}

bool TLegoSerialTower::waitUntilIdle(std::chrono::milliseconds timeout) {
    return sender_->waitUntilIdle(timeout);
}

std::string TLegoSerialTower::lastFailure() const {
    return sender_->lastFailure();
}

} // namespace quillon
