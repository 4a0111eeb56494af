#pragma once

#include <string_view>

namespace quillon::drivers {

// Diagnostic lines of a driver library on standard error, when QUILLON_TRACE names the module or
// "all". The libraries stand alone (the program loads them at run time), so they do not share the
// program's trace code; they share this instead.
// Never throw, so they may be used where nothing may escape (CallGuard.h).
bool moduleTraceEnabled(std::string_view module) noexcept;
void moduleTrace(std::string_view module, std::string_view text) noexcept;

} // namespace quillon::drivers
