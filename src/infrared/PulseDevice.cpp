/*
 * Holds the transmit path shared by pulse transmitters. A command name becomes its table text,
 * which is parsed as a pulse code and handed to the sender thread that the derived device starts
 * with startSender. Clear, waitUntilIdle and lastFailure forward to that thread, so they need
 * startSender to have run first.
 */
#include "PulseDevice.h"

#include "Conversions.h"
#include "PulseSendCommandThread.h"
#include "SharedConstants.h"

namespace quillon {

TPulseDevice::TPulseDevice() = default;

TPulseDevice::~TPulseDevice() {
    stopSender();
}

void TPulseDevice::startSender(TPulseSink& sink) {
    sender_ = std::make_unique<TPulseSendCommandThread>(sink);
    sender_->start();
}

void TPulseDevice::stopSender() {
    sender_.reset();
}

void TPulseDevice::transmit(const std::string& commandName, int repeatCount, int durationMs) {
    const std::string code = commandNameToTransmitCode(commandName);
    // A command mapped to LABEL_NONE sends nothing and raises nothing.
    if (sameText(code, LABEL_NONE)) {
        return;
    }
    TPulseCode pulses;
    try {
        pulses = parsePulseCode(code);
    } catch (const EQuillonError& error) {
        // Text that does not parse is reported through raiseUnsendableCode with the command name,
        // before the repeat count is checked.
        raiseUnsendableCode(commandName, error);
    }
    // -1 asks the sender to repeat for durationMs instead of a count.
    if (repeatCount < 1 && repeatCount != -1) {
        throw EQuillonError(
            "(TPulseDevice.transmit) repeat count cannot be less than 1, unless it's equal to -1: " +
            SStr(repeatCount) + ".");
    }
    sender_->send(pulses, repeatCount, durationMs);
}

void TPulseDevice::Clear() {
    sender_->Clear();
}

bool TPulseDevice::waitUntilIdle(std::chrono::milliseconds timeout) {
    return sender_->waitUntilIdle(timeout);
}

std::string TPulseDevice::lastFailure() const {
    return sender_->lastFailure();
}

} // namespace quillon
