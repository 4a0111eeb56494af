#pragma once

#include <cstdint>

namespace quillon {

// Days since 30 December 1899; the fraction is the time of day.
using TDateTime = double;

TDateTime now();
int32_t diffMilliseconds(TDateTime a, TDateTime b);
int32_t diffMilliseconds(TDateTime t);
int32_t diffSecs(TDateTime t);
TDateTime millisecondsToDateTime(int32_t ms);
int32_t dateTimeToMilliseconds(TDateTime t);

} // namespace quillon
