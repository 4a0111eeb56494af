#pragma once

#include <cstdint>
#include <string>

namespace quillon {

struct TRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};

int64_t areaOfRect(const TRect& r);

// Texts for the launcher's result codes, shown in start-up failure messages.
std::string ShellExecuteError(int code);
// Texts for the socket error kinds 0 to 6.
std::string socketErrorToString(int kind);

} // namespace quillon
