#pragma once

#include <string_view>

namespace quillon::phonalyx {

// Diagnostic lines on standard error when QUILLON_TRACE names "phonalyx" or "all".
bool traceEnabled() noexcept;
void trace(std::string_view text) noexcept;

} // namespace quillon::phonalyx
