#include "VideoHelpManager.h"

#include "AppPaths.h"
#include "FileHelpers.h"
#include "QuillonError.h"

#include <algorithm>

namespace quillon {

TVideoHelpManager::TVideoHelpManager(std::string robotName, const std::string& fileName)
    : robotName_(std::move(robotName)) {
    LoadFromFile(fileName);
}

void TVideoHelpManager::LoadFromFile(const std::string& fileName) {
    entries_.clear();
    const TDynamicStringArray lines = loadTStringsWithIncludes(robotCodesPath(), fileName);
    if (lines.empty()) {
        throw EQuillonError("(TVideoHelpManager.LoadFromFile) Video help linkage table file is empty.");
    }
    for (const std::string& rawLine : lines) {
        const std::string line = trim(rawLine);
        if (line.empty() || StartsWith(line, "//", false)) {
            continue;
        }
        const TDynamicStringArray fields = Split(line, ',', true);
        if (fields.size() != 3) {
            throw EQuillonError(
                "(TVideoHelpManager.parseGroupLine) Invalid item line, incorrect number of fields: " +
                std::string(CRLF) + line);
        }
        entries_.push_back({fields[0], fields[1], fields[2]});
    }
    std::stable_sort(entries_.begin(), entries_.end(),
                     [](const TVideoHelpObject& a, const TVideoHelpObject& b) {
                         return compareText(a.topic, b.topic) < 0;
                     });
}

const TVideoHelpObject* TVideoHelpManager::findVideoHelpObject(const std::string& topic) const {
    for (const TVideoHelpObject& entry : entries_) {
        if (sameText(entry.topic, topic)) {
            return &entry;
        }
    }
    return nullptr;
}

const TVideoHelpObject& TVideoHelpManager::getVideoHelpObjectByName(const std::string& topic) const {
    const TVideoHelpObject* entry = findVideoHelpObject(topic);
    if (entry == nullptr) {
        throw EQuillonError("(TVideoHelpManager.validateCommandIndex) Invalid command index.");
    }
    return *entry;
}

} // namespace quillon
