/*
 * Reads a "name=code" table, following includes, into entries that remember their file and line.
 * Codes are looked up by command name ignoring letter case, and the first matching entry is taken.
 */
#include "CodeTable.h"

#include "FileHelpers.h"
#include "QuillonError.h"

#include <algorithm>

namespace quillon {

TCodeTable::TCodeTable(const std::string& includeFolder, const std::string& fileName) : fileName_(fileName) {
    for (const TSourceLine& origin : loadLinesWithIncludes(includeFolder, fileName)) {
        const std::string line = trim(origin.text);
        // A binary file read as a table would otherwise only show as "no entry" command by command.
        if (std::any_of(line.begin(), line.end(), [](char c) {
                const auto byte = static_cast<unsigned char>(c);
                // Tab is the only control byte allowed; DEL also counts as one.
                return (byte < 32 && byte != '\t') || byte == 127;
            })) {
            throw EDataFileError("(TCodeTable) A code table is a text file; this line holds control bytes.",
                                 origin.fileName, origin.lineNumber);
        }
        // The line is split at the first '=', so "Walk=A=B" gives name "Walk" and code "A=B", and
        // "=B" gives an empty name.
        const size_t eq = line.find('=');
        if (!line.empty() && eq != std::string::npos) {
            entries_.push_back({line.substr(0, eq), line.substr(eq + 1), origin.fileName, origin.lineNumber});
        }
    }
    if (entries_.empty()) {
        throw EDataFileError("(TCodeTable) The code table holds no \"name=code\" line.", fileName, 0);
    }
}

const TCodeEntry* TCodeTable::findEntry(const std::string& commandName) const {
    // Entries keep file order, so a later entry with the same name is never found.
    for (const TCodeEntry& entry : entries_) {
        if (sameText(entry.name, commandName)) {
            return &entry;
        }
    }
    return nullptr;
}

const std::string* TCodeTable::findCode(const std::string& commandName) const {
    const TCodeEntry* entry = findEntry(commandName);
    return entry != nullptr ? &entry->code : nullptr;
}

} // namespace quillon
