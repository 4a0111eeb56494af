#pragma once

#include <string_view>

namespace quillon::uuirt {

// Diagnostic lines on standard error when QUILLON_TRACE names "uuirtdrv" or "all".
bool traceEnabled() noexcept;
void trace(std::string_view text) noexcept;

} // namespace quillon::uuirt
