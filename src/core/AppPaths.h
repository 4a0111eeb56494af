#pragma once

#include <string>

// Paths of the installation tree that do not depend on a robot. The program folder always ends in "/".
namespace quillon {

// Folder of the module holding this code (a driver library's own folder when linked into one).
std::string GetExePath();
// The program folder; the same folder as GetExePath.
std::string GetAppDirectory();
// GetAppDirectory() + "temp/", created when missing.
std::string GetAppTempFolder();

std::string robotCodesPath();
// The folders of the help documents, the sound files and the speech server, each ending in "/".
std::string helpFolder();
std::string audioFolder();
std::string speechFolder();
std::string videosPath();
std::string videoHelpTemplateWebPage();
std::string videoHelpWebPage();
std::string vellocExeName();
std::string quillonExeName();
// With an empty name the running module's path with ".ini" as extension; else the program folder
// + name with ".ini" as extension.
std::string IniFileName(const std::string& name = {});

// Tests only: makes every path above start at folder (which must end in "/"); empty restores.
void setExePathOverrideForTests(const std::string& folder);

} // namespace quillon
