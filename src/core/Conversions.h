#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quillon {

std::string booleanToString(bool b);
// True only for "TRUE" in any letter case.
bool stringToBoolean(std::string_view s);

// Decimal number with a point as separator, whatever the locale; anything else raises.
double myVal(std::string_view s);
// myVal truncated towards zero; raises a range error outside the 32-bit signed range.
int32_t iMyVal(std::string_view s);

// A whole decimal number (optional sign); raises the conversion error naming the text otherwise.
int32_t strToInt(std::string_view s);

std::string SStr(int32_t n);
std::string SStr(int64_t n);

// Halves go to the even neighbour.
int64_t roundHalfEven(double value);
// Raises the range error when value does not fit 32 bits.
int32_t checkedInt32(int64_t value);

} // namespace quillon
