#pragma once

#include "QuillonError.h"

#include <functional>
#include <string>

namespace quillon::testbed {

// The message of the program error an action raises, or "(no error)".
inline std::string errorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const EQuillonError& e) {
        return e.what();
    }
    return "(no error)";
}

} // namespace quillon::testbed
