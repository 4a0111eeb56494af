#include "FailingAllocations.h"

#include <cstddef>
#include <dlfcn.h>
#include <new>

namespace {

thread_local bool failing = false;

using Allocate = void* (*)(std::size_t);

// The operator new this one stands in front of: the C++ library's, or a sanitizer's, which must
// also see the matching delete.
Allocate next(const char* mangledName) {
    return reinterpret_cast<Allocate>(::dlsym(RTLD_NEXT, mangledName));
}

} // namespace

void* operator new(std::size_t size) {
    if (failing) {
        throw std::bad_alloc();
    }
    static const Allocate allocate = next("_Znwm");
    return allocate(size);
}

void* operator new[](std::size_t size) {
    if (failing) {
        throw std::bad_alloc();
    }
    static const Allocate allocate = next("_Znam");
    return allocate(size);
}

namespace quillon::testbed {

FailingAllocations::FailingAllocations() {
    failing = true;
}

FailingAllocations::~FailingAllocations() {
    failing = false;
}

} // namespace quillon::testbed
