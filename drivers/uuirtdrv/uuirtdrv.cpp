// The ten functions the program binds. Handles are sessions kept in a table, so a stale or
// foreign handle is refused instead of being followed.
#include "uuirtdrv.h"

#include "CallGuard.h"
#include "DriverTrace.h"
#include "ProntoSignal.h"
#include "UirtSession.h"

#include <cerrno>
#include <map>
#include <memory>
#include <mutex>
#include <string_view>

using quillon::drivers::guardedCall;
using quillon::drivers::TCallFailure;
using quillon::uuirt::ProntoSignal;
using quillon::uuirt::UirtSession;

namespace {

constexpr unsigned kInterfaceVersion = 0x0100;
constexpr unsigned kBuildNumber = 2700;
// UUIRTTransmitIR accepts only this codeFormat.
constexpr int kProntoFormat = 0;

std::mutex sessionsMutex;
// Keyed by the session's address. Values are shared_ptr, so a call that has found a session keeps
// it alive even if UUIRTClose erases the entry meanwhile.
std::map<HUUHANDLE, std::shared_ptr<UirtSession>> sessions;

// Failing exports return 0 with the reason in errno; successful ones return 1.
int fail(int error) noexcept {
    errno = error;
    return 0;
}

// Copies the shared_ptr out under the lock, so the caller can go on using the session after the
// lock is released.
std::shared_ptr<UirtSession> find(HUUHANDLE handle) {
    const std::lock_guard lock(sessionsMutex);
    const auto it = sessions.find(handle);
    return it == sessions.end() ? nullptr : it->second;
}

// True for empty or whitespace-only text, which UUIRTTransmitIR takes as a request to stop
// repeats.
bool isBlank(std::string_view text) {
    return text.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

// The work of every exported function runs through this, so nothing escapes into the C caller:
// whatever it throws fails the call with errno ENOMEM or EIO.
template <typename Work> int guarded(Work work) noexcept {
    return guardedCall(work, [](const TCallFailure& failure) noexcept { return fail(failure.error); });
}

} // namespace

extern "C" {

int UUIRTGetDrvInfo(unsigned int* drvInfo) {
    return guarded([&] {
        if (drvInfo == nullptr) {
            return fail(EINVAL);
        }
        *drvInfo = kInterfaceVersion;
        return 1;
    });
}

int UUIRTGetDrvVersion(unsigned int* drvVersion) {
    return guarded([&] {
        if (drvVersion == nullptr) {
            return fail(EINVAL);
        }
        *drvVersion = kBuildNumber;
        return 1;
    });
}

HUUHANDLE UUIRTOpen(void) {
    // Uses guardedCall directly because failure here returns INVALID_HANDLE_VALUE instead of 0.
    return guardedCall(
        [] {
            int error = 0;
            // The unique_ptr from open converts into the shared_ptr the table holds.
            std::shared_ptr<UirtSession> session = UirtSession::open(error);
            if (!session) {
                errno = error;
                return INVALID_HANDLE_VALUE;
            }
            const HUUHANDLE handle = session.get();
            const std::lock_guard lock(sessionsMutex);
            // The session is looked up by the same pointer value that the caller gets as its
            // handle.
            sessions.emplace(handle, std::move(session));
            return handle;
        },
        [](const TCallFailure& failure) noexcept {
            errno = failure.error;
            return INVALID_HANDLE_VALUE;
        });
}

// The entry is erased under the lock, so no later find can return it. If another thread is
// mid-transmit, the destructor, which joins the worker, runs when that call drops its copy.
int UUIRTClose(HUUHANDLE hHandle) {
    return guarded([&] {
        std::shared_ptr<UirtSession> session;
        {
            const std::lock_guard lock(sessionsMutex);
            const auto it = sessions.find(hHandle);
            if (it == sessions.end()) {
                return fail(EINVAL);
            }
            session = std::move(it->second);
            sessions.erase(it);
        }
        // Ends here, or when a call still using it returns.
        session.reset();
        return 1;
    });
}

int UUIRTTransmitIR(HUUHANDLE hHandle, const char* IRCode, int codeFormat, int repeatCount,
                    int /*inactivityWaitTime*/, void* /*hEvent*/, void* /*reserved0*/, void* /*reserved1*/) {
    return guarded([&] {
        const std::shared_ptr<UirtSession> session = find(hHandle);
        // An unknown handle, a null code or any format but kProntoFormat fails with EINVAL before
        // parsing.
        if (!session || IRCode == nullptr || codeFormat != kProntoFormat) {
            return fail(EINVAL);
        }
        // A blank code succeeds after stopping the repeats; the parser never sees it.
        if (isBlank(IRCode)) {
            session->stopRepeats();
            return 1;
        }
        const std::optional<ProntoSignal> signal = ProntoSignal::parse(IRCode);
        if (!signal) {
            quillon::uuirt::trace(std::string("not a learned Pronto code: ") + IRCode);
            return fail(EINVAL);
        }
        int error = 0;
        if (!session->transmit(*signal, repeatCount, error)) {
            // `error` is either an errno value such as EINVAL or a UUIRTDRV_ERR_* code, passed on
            // through errno unchanged.
            return fail(error);
        }
        return 1;
    });
}

int UUIRTGetUUIRTInfo(HUUHANDLE hHandle, UUINFO* puuInfo) {
    return guarded([&] {
        const std::shared_ptr<UirtSession> session = find(hHandle);
        if (!session || puuInfo == nullptr) {
            return fail(EINVAL);
        }
        const quillon::uuirt::FirmwareInfo& firmware = session->firmware();
        // Example: major 1 and minor 2 give 0x0102.
        puuInfo->fwVersion = static_cast<unsigned>(firmware.firmwareMajor << 8 | firmware.firmwareMinor);
        puuInfo->protVersion = static_cast<unsigned>(firmware.protocolMajor << 8 | firmware.protocolMinor);
        puuInfo->fwDateDay = firmware.day;
        puuInfo->fwDateMonth = firmware.month;
        // The year byte is passed on as stored in the reply.
        puuInfo->fwDateYear = firmware.yearSince2000;
        return 1;
    });
}

int UUIRTGetUUIRTConfig(HUUHANDLE hHandle, unsigned int* puConfig) {
    return guarded([&] {
        const std::shared_ptr<UirtSession> session = find(hHandle);
        if (!session || puConfig == nullptr) {
            return fail(EINVAL);
        }
        *puConfig = session->config();
        return 1;
    });
}

int UUIRTSetUUIRTConfig(HUUHANDLE hHandle, unsigned int uConfig) {
    return guarded([&] {
        const std::shared_ptr<UirtSession> session = find(hHandle);
        if (!session) {
            return fail(EINVAL);
        }
        session->setConfig(uConfig);
        return 1;
    });
}

int UUIRTLearnIR(HUUHANDLE /*hHandle*/, int /*codeFormat*/, char* /*IRCode*/,
                 PLEARNCALLBACKPROC /*progressProc*/, void* /*userData*/, int* /*pAbort*/,
                 unsigned int /*param1*/, void* /*reserved0*/, void* /*reserved1*/) {
    // Fails with ENOTSUP for any handle, without looking it up.
    return fail(ENOTSUP);
}

int UUIRTSetReceiveCallback(HUUHANDLE /*hHandle*/, PUUCALLBACKPROC /*receiveProc*/, void* /*userData*/) {
    // Same as UUIRTLearnIR: ENOTSUP whatever the arguments.
    return fail(ENOTSUP);
}

} // extern "C"
