#pragma once

#include <dlfcn.h>

namespace quillon {

// Binds a function of a library opened with dlopen by its exported name; false (and the function
// left null) when the library has no such symbol.
template <class Function> bool bindSymbol(void* library, const char* name, Function& function) {
    function = reinterpret_cast<Function>(::dlsym(library, name));
    return function != nullptr;
}

} // namespace quillon
