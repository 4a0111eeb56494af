#include "TimeHelpers.h"

#include "Conversions.h"

#include <chrono>
#include <ctime>

namespace quillon {

namespace {

constexpr double kMillisecondsPerDay = 86'400'000.0;
// Days from 30 December 1899 to the Unix epoch.
constexpr double kUnixEpochDays = 25'569.0;

} // namespace

TDateTime now() {
    const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(sinceEpoch).count();
    const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
    std::tm local{};
    localtime_r(&seconds, &local);
    // Local wall-clock time, as the day counts are read back as local dates and times.
    const double localMs = static_cast<double>(ms) + static_cast<double>(local.tm_gmtoff) * 1000.0;
    return kUnixEpochDays + localMs / kMillisecondsPerDay;
}

int32_t diffMilliseconds(TDateTime a, TDateTime b) {
    return checkedInt32(roundHalfEven((a - b) * kMillisecondsPerDay));
}

int32_t diffMilliseconds(TDateTime t) {
    return diffMilliseconds(now(), t);
}

int32_t diffSecs(TDateTime t) {
    return checkedInt32(roundHalfEven((now() - t) * 86'400.0));
}

TDateTime millisecondsToDateTime(int32_t ms) {
    return ms / kMillisecondsPerDay;
}

int32_t dateTimeToMilliseconds(TDateTime t) {
    return checkedInt32(roundHalfEven(t * kMillisecondsPerDay));
}

} // namespace quillon
