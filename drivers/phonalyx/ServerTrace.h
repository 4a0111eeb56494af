#pragma once

#include <string_view>

namespace quillon::phonalyx {

// Diagnostic lines on standard error when QUILLON_TRACE names "phonalyx" or "all". The library stands
// alone (the program loads it at run time), so it does not share the program's trace code.
bool traceEnabled();
void trace(std::string_view text);

} // namespace quillon::phonalyx
