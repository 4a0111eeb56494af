#pragma once

#include <string_view>

namespace quillon {

// Diagnostic lines on standard error, switched on per module by name in QUILLON_TRACE
// (comma-separated, "all" for every module). Thread-safe.
bool traceEnabled(std::string_view module);
void trace(std::string_view module, std::string_view text);

// "*** " + text, under the module name "debug".
void debugMessage(std::string_view text);

} // namespace quillon
