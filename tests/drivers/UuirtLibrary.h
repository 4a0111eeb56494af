#pragma once

#include "uuirtdrv.h"

#include <string>

namespace quillon::testbed {

// libuuirtdrv.so loaded the way the program loads it: dlopen by path, then the ten functions
// looked up by name. Throws std::runtime_error when the library or a function is missing.
class UuirtLibrary {
public:
    explicit UuirtLibrary(const std::string& path);
    UuirtLibrary(const UuirtLibrary&) = delete;
    UuirtLibrary& operator=(const UuirtLibrary&) = delete;
    ~UuirtLibrary();

    decltype(&UUIRTGetDrvInfo) getDrvInfo = nullptr;
    decltype(&UUIRTGetDrvVersion) getDrvVersion = nullptr;
    decltype(&UUIRTOpen) open = nullptr;
    decltype(&UUIRTClose) close = nullptr;
    decltype(&UUIRTTransmitIR) transmitIR = nullptr;
    decltype(&UUIRTGetUUIRTInfo) getUUIRTInfo = nullptr;
    decltype(&UUIRTGetUUIRTConfig) getUUIRTConfig = nullptr;
    decltype(&UUIRTSetUUIRTConfig) setUUIRTConfig = nullptr;
    decltype(&UUIRTLearnIR) learnIR = nullptr;
    decltype(&UUIRTSetReceiveCallback) setReceiveCallback = nullptr;

private:
    template <typename Function> void bind(Function& function, const char* name);

    void* library_ = nullptr;
};

} // namespace quillon::testbed
