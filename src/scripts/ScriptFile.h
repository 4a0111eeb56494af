#pragma once

#include "ScriptDocument.h"
#include "TextHelpers.h"

#include <memory>
#include <string>

namespace quillon {

class TRobosapienCommands;

// A script as read from its file: its blocks, with the start block, and its settings.
struct TScriptFileContent {
    std::unique_ptr<TScriptDocument> document;
    bool loop = false;
};

// Script files as the workshop writes them: the settings line first, then the blocks chain by chain
// (the playing chain first, each chain from its top down), the previous version kept beside the file
// as "<name>.~rsm". Reading and writing work on documents only, never on what a window shows.
class TScriptFile {
public:
    // Reads a script into a fresh document that holds the start block, linked to the block below
    // it. Every block must name one of the robot's commands, and the blocks must be able to play
    // (TScriptStructure). Raises naming the file and line of the first fault; nothing outside the new
    // document is touched.
    static TScriptFileContent load(const std::string& fileName, const TRobosapienCommands& commands);
    // Keeps the previous version as the backup, then replaces the file as a whole.
    static void save(const TScriptDocument& document, bool loop, const std::string& fileName);
    // The lines save writes.
    static TDynamicStringArray toLines(const TScriptDocument& document, bool loop);
    static std::string backupFileName(const std::string& fileName);
};

} // namespace quillon
