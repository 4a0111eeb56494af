#pragma once

#include "uuirtdrv.h"

#include <string>

namespace quillon {

// Our USB-UIRT driver library, loaded at run time from the program folder (then the system's library
// path) and bound by name. The program keeps one for the whole run.
class TUirtDriverLibrary {
public:
    static constexpr const char* kLibraryName = "libuuirtdrv.so";

    TUirtDriverLibrary() = default;
    ~TUirtDriverLibrary();
    TUirtDriverLibrary(const TUirtDriverLibrary&) = delete;
    TUirtDriverLibrary& operator=(const TUirtDriverLibrary&) = delete;

    // Loads and binds all ten functions; false with reason() set when the library or a function is missing.
    bool load();
    bool load(const std::string& path);
    bool loaded() const { return handle_ != nullptr; }
    const std::string& reason() const { return reason_; }

    // USB-UIRT detection runs once per run; later calls report no device.
    bool detectionTried = false;

    decltype(&::UUIRTGetDrvInfo) getDrvInfo = nullptr;
    decltype(&::UUIRTGetDrvVersion) getDrvVersion = nullptr;
    decltype(&::UUIRTOpen) open = nullptr;
    decltype(&::UUIRTClose) close = nullptr;
    decltype(&::UUIRTTransmitIR) transmitIR = nullptr;
    decltype(&::UUIRTGetUUIRTInfo) getUUIRTInfo = nullptr;
    decltype(&::UUIRTGetUUIRTConfig) getUUIRTConfig = nullptr;
    decltype(&::UUIRTSetUUIRTConfig) setUUIRTConfig = nullptr;
    decltype(&::UUIRTLearnIR) learnIR = nullptr;
    decltype(&::UUIRTSetReceiveCallback) setReceiveCallback = nullptr;

private:
    void unload();

    void* handle_ = nullptr;
    std::string reason_ = "(TUIRT.validDLL) initDevice was not called or the UIRT DLL load failed.";
};

} // namespace quillon
