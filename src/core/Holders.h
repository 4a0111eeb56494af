#pragma once

#include <cstdint>
#include <string>

namespace quillon {

// One value attached to an entry of a list of strings.
struct TIntegerHolder {
    int32_t value = 0;
};

struct TStringHolder {
    std::string value;
};

} // namespace quillon
