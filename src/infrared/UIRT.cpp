/*
 * Drives the USB-UIRT through the run-time bound driver library. initDevice probes once per run by
 * opening and closing a device, and openUIRT checks the driver's info and version before opening.
 * The constructor keeps a handle and a sender thread that makes every driver call, so transmit
 * only validates and queues. The destructor stops that thread before closing the handle it uses.
 */
#include "UIRT.h"

#include "Conversions.h"
#include "ProntoCode.h"
#include "SharedConstants.h"
#include "Trace.h"
#include "UIRTSendCommandThread.h"
#include "UirtDriverLibrary.h"

#include <cerrno>

namespace quillon {

namespace {

// Maps the error number seen after a failed open to a message for the user; any number not listed
// gives the generic message.
std::string openFailureReason(int lastError) {
    switch (lastError) {
    case UUIRTDRV_ERR_NO_DLL:
        return "Unable to find USB-UIRT Driver. Please make sure driver is Installed!";
    case UUIRTDRV_ERR_NO_DEVICE:
        return "Unable to connect to the USB UIRT device!  Please ensure the UIRT is connected to the "
               "computer, and "
               "then restart Quillon.!";
    case UUIRTDRV_ERR_NO_RESP:
        return "Unable to communicate with USB-UIRT device!  Please check connections and try again.  if you "
               "still "
               "have problems, try unplugging and reconnecting your USB-UIRT.  if problem persists, contact "
               "Technical Support!";
    case UUIRTDRV_ERR_VERSION:
        return "Your USB-UIRT//s firmware is not compatible with this API DLL. Please verify you are running "
               "the "
               "latest API DLL and that you//re using the latest version of USB-UIRT firmware!  if problem "
               "persists, contact Technical Support!";
    default:
        return "Unable to initialize USB-UIRT (unknown error)!";
    }
}

} // namespace

bool TUIRT::initDevice(TUirtDriverLibrary& library) {
    // The flag is set before anything can fail, so a failed load or open is not retried on a later
    // call.
    if (library.detectionTried) {
        return false;
    }
    library.detectionTried = true;
    if (!library.loaded() && !library.load()) {
        return false;
    }
    const auto [handle, reason] = openUIRT(library);
    trace("infrared", "USB-UIRT detection: " + reason);
    if (handle == INVALID_HANDLE_VALUE) {
        return false;
    }
    // The probe handle is closed at once; the constructor opens its own through openUIRT.
    library.close(handle);
    return true;
}

std::pair<HUUHANDLE, std::string> TUIRT::openUIRT(TUirtDriverLibrary& library) {
    if (!library.loaded()) {
        return {INVALID_HANDLE_VALUE, library.reason()};
    }
    unsigned int drvInfo = 0;
    // A zero result from the driver call means failure; each check returns the invalid handle with
    // a reason instead of raising.
    if (library.getDrvInfo(&drvInfo) == 0) {
        return {INVALID_HANDLE_VALUE, "(TUIRT.open) Unable to retrieve uuirtdrv version!"};
    }
    if (drvInfo != kRequiredDrvInfo) {
        return {INVALID_HANDLE_VALUE, "(TUIRT.open) Invalid uuirtdrv version!"};
    }
    unsigned int drvVersion = 0;
    if (library.getDrvVersion(&drvVersion) == 0 || drvVersion < kMinimumDrvVersion) {
        return {
            INVALID_HANDLE_VALUE,
            "(TUIRT.open) This application requires USB-UIRT API driver DLL (UUIRTDRV.DLL) version 2.6.1 or "
            "later. \r\nPlease verify you are running the latest API DLL and that you're using the latest "
            "version of USB-UIRT firmware!\r\nIf the problem persists, contact Technical Support!"};
    }
    // errno is cleared so that a value left by an earlier call is not taken for the open's
    // failure.
    errno = 0;
    const HUUHANDLE handle = library.open();
    if (handle == INVALID_HANDLE_VALUE) {
        return {INVALID_HANDLE_VALUE, openFailureReason(errno)};
    }
    return {handle, "(none)"};
}

TUIRT::TUIRT(const std::string& robotName, TUirtDriverLibrary& library) : library_(library) {
    loadCommandNameToCodeTable(robotName);
    handle_ = openUIRT(library_).first;
    if (handle_ == INVALID_HANDLE_VALUE) {
        throw EQuillonError("(TUIRT.Create) openUIRT failed. Was testUIRT called first?");
    }
    // The sender thread uses the same handle, so the destructor resets sender_ before closing the
    // handle.
    sender_ = std::make_unique<TUIRTSendCommandThread>(library_, handle_);
    sender_->start();
}

TUIRT::~TUIRT() {
    sender_.reset();
    // Closing needs the library's functions still bound; without them the handle is left as it is.
    if (handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE && library_.loaded()) {
        library_.close(handle_);
    }
}

void TUIRT::transmit(const std::string& commandName, int repeatCount, int durationMs) {
    if (!library_.loaded()) {
        throw EQuillonError("(TUIRT.transmit) : " + library_.reason());
    }
    const std::string code = commandNameToTransmitCode(commandName);
    // A command whose code is empty or the none label is skipped silently, without raising.
    if (code.empty() || sameText(code, LABEL_NONE)) {
        return;
    }
    // -1 is a timed request and skips the range check; any other count must lie in 1 to 100, so 0
    // or 101 raises while 100 passes.
    if (repeatCount != -1) {
        if (repeatCount < 1) {
            throw EQuillonError(
                "(TUIRT.transmit) repeat count cannot be less than 1, unless it's equal to -1: " +
                SStr(repeatCount) + ".");
        }
        if (repeatCount > kMaxRepeatCount) {
            throw EQuillonError("(TUIRT.transmit) repeat count cannot be more than " + SStr(kMaxRepeatCount) +
                                ": " + SStr(repeatCount) + ".");
        }
    }
    // Returns at once: the sender thread makes the driver calls and any retries.
    sender_->send(code, repeatCount, durationMs);
}

void TUIRT::checkCode(const std::string& code) const {
    parseProntoCode(code);
}

void TUIRT::Clear() {
    sender_->Clear();
}

bool TUIRT::waitUntilIdle(std::chrono::milliseconds timeout) {
    return sender_->waitUntilIdle(timeout);
}

std::string TUIRT::lastFailure() const {
    return sender_->lastFailure();
}

} // namespace quillon
