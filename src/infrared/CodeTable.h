#pragma once

#include <string>
#include <utility>
#include <vector>

namespace quillon {

// A transmitter's table from command names to transmission codes: "name=code" lines, read with
// includes from the codes folder. Names are compared ignoring letter case; spaces around "=" are
// part of the name or code. Lines without "=" never match a command.
class TCodeTable {
public:
    TCodeTable() = default;
    // Raises the file-open error when the table or an included file is missing.
    TCodeTable(const std::string& includeFolder, const std::string& fileName);

    // The code of the first entry with that name, or nullptr.
    const std::string* findCode(const std::string& commandName) const;
    const std::vector<std::pair<std::string, std::string>>& entries() const { return entries_; }

private:
    std::vector<std::pair<std::string, std::string>> entries_;
};

} // namespace quillon
