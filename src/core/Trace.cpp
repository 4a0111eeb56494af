/*
 * Writes diagnostics gated per module: trace asks traceEnabled, which rereads QUILLON_TRACE on
 * every call, so a change to the environment applies from the next line.
 */
#include "Trace.h"

#include "TextHelpers.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

namespace quillon {

namespace {

// Guards the stream so lines from different threads do not interleave.
std::mutex traceMutex;

} // namespace

bool traceEnabled(std::string_view module) {
    const char* setting = std::getenv("QUILLON_TRACE");
    if (setting == nullptr) {
        return false;
    }
    // Split trims the names and drops empty ones, and matching ignores case, so " Debug , ALL"
    // enables every module.
    for (const std::string& name : Split(setting, ',', false)) {
        if (sameText(name, "all") || sameText(name, module)) {
            return true;
        }
    }
    return false;
}

void trace(std::string_view module, std::string_view text) {
    if (!traceEnabled(module)) {
        return;
    }
    // Only the write is locked, after the check.
    const std::lock_guard lock(traceMutex);
    std::fprintf(stderr, "[%.*s] %.*s\n", static_cast<int>(module.size()), module.data(),
                 static_cast<int>(text.size()), text.data());
}

void debugMessage(std::string_view text) {
    trace("debug", std::string("*** ") + std::string(text));
}

} // namespace quillon
