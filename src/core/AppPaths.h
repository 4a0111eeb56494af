#pragma once

#include <string>

// Paths of the installation tree that do not depend on a robot. The program folder always ends in "/".
namespace quillon {

// Folder of the module holding this code (a driver library's own folder when linked into one).
std::string GetExePath();
// The program folder; the same folder as GetExePath.
std::string GetAppDirectory();
// userDataDirectory() + "temp/", created when missing.
std::string GetAppTempFolder();

// Where the files Quillon writes live. A portable tree (a build folder, or a copy with the marker file
// "quillon.portable" beside the programs) keeps them in the program folder; an installed tree is never
// written: they go to $XDG_DATA_HOME/quillon/ (robot data, logs, recordings, the speech server's working
// files, temporary files) and $XDG_CONFIG_HOME/quillon/ (the .ini files). Each ends in "/" and is created
// when missing.
bool portableTree();
std::string userDataDirectory();
std::string userConfigDirectory();
// The user's own recordings (the microphone calibration's); the factory sounds stay in audioFolder().
std::string recordingsFolder();

std::string robotCodesPath();
// The folders of the help documents and the factory sound files, each ending in "/".
std::string helpFolder();
std::string audioFolder();
// The speech server's library and factory configurations.
std::string factorySpeechFolder();
// The folder the speech server works in: its configuration files (the chosen accuracy level), the
// context files and what it learns. In an installed tree a copy under userDataDirectory(), kept up to
// date with the factory files except the chosen configuration.
std::string speechFolder();
std::string videosPath();
std::string videoHelpTemplateWebPage();
std::string videoHelpWebPage();
std::string vellocExeName();
std::string quillonExeName();
// With an empty name the running module's name with ".ini" as extension; else name with ".ini" as
// extension; in userConfigDirectory().
std::string IniFileName(const std::string& name = {});

// Tests only: makes every path above start at folder (which must end in "/"); empty restores.
void setExePathOverrideForTests(const std::string& folder);

} // namespace quillon
