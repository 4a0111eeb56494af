#pragma once

#include <string>

namespace quillon {

class TRobosapienCommands;

// Fills a help document's place-holders with the current robot's command titles: the commands
// labelled "test" and "noisy_robot". Raises when the robot lacks one of them.
std::string postProcessHelpDocument(const std::string& text, const TRobosapienCommands& database);

} // namespace quillon
