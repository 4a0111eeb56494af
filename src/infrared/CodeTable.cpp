#include "CodeTable.h"

#include "FileHelpers.h"

namespace quillon {

TCodeTable::TCodeTable(const std::string& includeFolder, const std::string& fileName) {
    for (const std::string& rawLine : loadTStringsWithIncludes(includeFolder, fileName)) {
        const std::string line = trim(rawLine);
        const size_t eq = line.find('=');
        if (!line.empty() && eq != std::string::npos) {
            entries_.emplace_back(line.substr(0, eq), line.substr(eq + 1));
        }
    }
}

const std::string* TCodeTable::findCode(const std::string& commandName) const {
    for (const auto& [name, code] : entries_) {
        if (sameText(name, commandName)) {
            return &code;
        }
    }
    return nullptr;
}

} // namespace quillon
