/*
 * Loads the USB-UIRT driver library by path with dlopen and fills each public function pointer by
 * looking up its exported name, throwing std::runtime_error at the first failure.
 */
#include "UuirtLibrary.h"

#include <dlfcn.h>
#include <stdexcept>

namespace quillon::testbed {

UuirtLibrary::UuirtLibrary(const std::string& path) {
    // RTLD_NOW resolves every undefined symbol now, so a broken library fails here and not at a
    // later call.
    library_ = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library_ == nullptr) {
        throw std::runtime_error(std::string("cannot load the USB-UIRT driver library: ") + ::dlerror());
    }
    bind(getDrvInfo, "UUIRTGetDrvInfo");
    bind(getDrvVersion, "UUIRTGetDrvVersion");
    bind(open, "UUIRTOpen");
    bind(close, "UUIRTClose");
    bind(transmitIR, "UUIRTTransmitIR");
    bind(getUUIRTInfo, "UUIRTGetUUIRTInfo");
    bind(getUUIRTConfig, "UUIRTGetUUIRTConfig");
    bind(setUUIRTConfig, "UUIRTSetUUIRTConfig");
    bind(learnIR, "UUIRTLearnIR");
    bind(setReceiveCallback, "UUIRTSetReceiveCallback");
}

UuirtLibrary::~UuirtLibrary() {
    ::dlclose(library_);
}

template <typename Function> void UuirtLibrary::bind(Function& function, const char* name) {
    void* symbol = ::dlsym(library_, name);
    // A constructor that throws never runs the destructor, so the library is closed here before
    // the throw.
    if (symbol == nullptr) {
        ::dlclose(library_);
        throw std::runtime_error(std::string("the USB-UIRT driver library has no ") + name);
    }
    function = reinterpret_cast<Function>(symbol);
}

} // namespace quillon::testbed
