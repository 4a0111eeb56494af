#pragma once

#include <QString>

#include <string>

namespace quillon {

// The domain's texts as Qt shows them.
inline QString fromStd(const std::string& text) {
    return QString::fromStdString(text);
}

} // namespace quillon
