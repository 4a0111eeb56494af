#pragma once

#include <cerrno>
#include <exception>
#include <new>
#include <utility>

namespace quillon::drivers {

// Why the work of an exported function threw.
struct TCallFailure {
    // ENOMEM when memory ran out, else EIO.
    int error;
    // The exception's own text, or a fixed one (fixedText) when memory ran out or the exception was
    // no std::exception. Valid while the failure handler runs.
    const char* reason;
    bool fixedText;
};

// Runs the work of a function the library exports to C callers, so that no exception ever crosses
// into them: whatever the work throws is handed to `failed`, whose result the function returns.
// `failed` must not throw, and should not allocate: the failure may be that memory ran out.
template <class Work, class Failed>
auto guardedCall(Work&& work, Failed&& failed) noexcept -> decltype(work()) {
    static_assert(noexcept(failed(std::declval<const TCallFailure&>())), "a failure handler must not throw");
    try {
        return work();
    } catch (const std::bad_alloc&) {
        return failed(TCallFailure{ENOMEM, "Out of memory.", true});
    } catch (const std::exception& error) {
        return failed(TCallFailure{EIO, error.what(), false});
    } catch (...) {
        return failed(TCallFailure{EIO, "Unexpected failure.", true});
    }
}

} // namespace quillon::drivers
