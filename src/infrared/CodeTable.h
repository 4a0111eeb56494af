#pragma once

#include <string>
#include <vector>

namespace quillon {

// One "name=code" line of a code table, with where it was read.
struct TCodeEntry {
    std::string name;
    std::string code;
    std::string fileName;
    int lineNumber = 0;
};

// A transmitter's table from command names to transmission codes: "name=code" lines, read with
// includes from the codes folder. Names are compared ignoring letter case; spaces around "=" are
// part of the name or code. Lines without "=" never match a command.
class TCodeTable {
public:
    TCodeTable() = default;
    // Raises the file-open error when the table or an included file is missing, and a data file
    // error naming the file (and line) when it is no text table: no entry at all, or control bytes.
    TCodeTable(const std::string& includeFolder, const std::string& fileName);

    // The code of the first entry with that name, or nullptr.
    const std::string* findCode(const std::string& commandName) const;
    // The first entry with that name, or nullptr.
    const TCodeEntry* findEntry(const std::string& commandName) const;
    const std::vector<TCodeEntry>& entries() const { return entries_; }
    const std::string& fileName() const { return fileName_; }

private:
    std::vector<TCodeEntry> entries_;
    std::string fileName_;
};

} // namespace quillon
