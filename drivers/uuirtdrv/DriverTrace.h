#pragma once

#include <string_view>

namespace quillon::uuirt {

// Diagnostic lines on standard error when QUILLON_TRACE names "uuirtdrv" or "all".
bool traceEnabled();
void trace(std::string_view text);

} // namespace quillon::uuirt
