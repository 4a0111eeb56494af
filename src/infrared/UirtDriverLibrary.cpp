/*
 * Loads the USB-UIRT driver library with dlopen and binds its ten functions into the public
 * function pointers. load() prefers a copy beside the executable. unload() clears the handle and
 * every pointer together. reason_ holds the text other code shows when loading failed.
 */
#include "UirtDriverLibrary.h"

#include "AppPaths.h"
#include "DynamicLibrary.h"
#include "FileHelpers.h"
#include "Trace.h"

#include <dlfcn.h>

namespace quillon {

namespace {

template <class Function>
bool bind(void* library, const char* name, Function& function, std::string& reason) {
    if (!bindSymbol(library, name, function)) {
        reason =
            std::string("(TUIRT.initDevice) The USB-UIRT driver library has no function named ") + name + ".";
        return false;
    }
    return true;
}

} // namespace

TUirtDriverLibrary::~TUirtDriverLibrary() {
    unload();
}

bool TUirtDriverLibrary::load() {
    const std::string beside = GetExePath() + kLibraryName;
    // A bare library name makes dlopen search the system's library path.
    return load(fileExists(beside) ? beside : std::string(kLibraryName));
}

bool TUirtDriverLibrary::load(const std::string& path) {
    // Unloading first drops any earlier handle and leaves every pointer null if this load fails.
    unload();
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        const char* error = dlerror();
        // dlerror's text is used when there is one, else the path that failed.
        reason_ = "(TUIRT.initDevice) Unable to load the USB-UIRT driver library: " +
                  std::string(error ? error : path);
        trace("infrared", reason_);
        return false;
    }
    // Bound in this order; the first one missing names itself in the reason.
    const bool bound = bind(handle_, "UUIRTGetDrvInfo", getDrvInfo, reason_) &&
                       bind(handle_, "UUIRTGetDrvVersion", getDrvVersion, reason_) &&
                       bind(handle_, "UUIRTOpen", open, reason_) &&
                       bind(handle_, "UUIRTClose", close, reason_) &&
                       bind(handle_, "UUIRTTransmitIR", transmitIR, reason_) &&
                       bind(handle_, "UUIRTGetUUIRTInfo", getUUIRTInfo, reason_) &&
                       bind(handle_, "UUIRTGetUUIRTConfig", getUUIRTConfig, reason_) &&
                       bind(handle_, "UUIRTSetUUIRTConfig", setUUIRTConfig, reason_) &&
                       bind(handle_, "UUIRTLearnIR", learnIR, reason_) &&
                       bind(handle_, "UUIRTSetReceiveCallback", setReceiveCallback, reason_);
    if (!bound) {
        trace("infrared", reason_);
        // A partly bound library is unloaded, so loaded() is not true while some pointers are
        // still null.
        unload();
        return false;
    }
    reason_ = "(none)";
    return true;
}

void TUirtDriverLibrary::unload() {
    if (handle_ != nullptr) {
        dlclose(handle_);
        handle_ = nullptr;
    }
    getDrvInfo = nullptr;
    getDrvVersion = nullptr;
    open = nullptr;
    close = nullptr;
    transmitIR = nullptr;
    getUUIRTInfo = nullptr;
    getUUIRTConfig = nullptr;
    setUUIRTConfig = nullptr;
    learnIR = nullptr;
    setReceiveCallback = nullptr;
}

} // namespace quillon
