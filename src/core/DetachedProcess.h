#pragma once

#include <string>
#include <vector>

namespace quillon {

// Starts a program that outlives this one, in a session of its own, with only this program's standard
// input, output and error. No other descriptor is handed on: helper processes that watch theirs (the
// web engine's) end with this program instead of living on with the started one. False, with the
// system's reason in error, when the program could not be started.
bool startDetachedProcess(const std::string& program, const std::vector<std::string>& arguments,
                          std::string& error);

} // namespace quillon
