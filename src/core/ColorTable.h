#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quillon {

// A colour value with red in the low byte, green in the middle and blue in the high byte.
using TColor = uint32_t;

inline constexpr TColor clSilver = 0xC0C0C0;

// Exact, case-sensitive colour names such as "clSkyBlue"; raises for an unknown name.
TColor stringToColor(std::string_view name);
// Where two names share a value the later one of the table wins ("clGray", "clSilver").
std::string TColorToLabel(TColor colour);

} // namespace quillon
