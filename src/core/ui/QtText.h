#pragma once

#include <QString>
#include <QStringList>

#include <string>
#include <vector>

namespace quillon {

// The domain's texts as Qt shows them.
inline QString fromStd(const std::string& text) {
    return QString::fromStdString(text);
}

inline std::vector<std::string> toStdStrings(const QStringList& texts) {
    std::vector<std::string> result;
    for (const QString& text : texts) {
        result.push_back(text.toStdString());
    }
    return result;
}

} // namespace quillon
