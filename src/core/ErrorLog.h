#pragma once

#include <string>

namespace quillon {

// Appends one entry to the program's error log: a rule of hyphens, the date, ">>>> " + message
// and an empty line, each ended by CR LF. Earlier entries are never lost, even when the write fails.
void writeErrorLog(const std::string& message);

} // namespace quillon
