/*
 * Reads and writes script files with one text line per block. load builds a new document around a
 * special start block, parses each non-blank line, treats the settings line as key=value options,
 * rejects unknown commands, links start to its first block and runs the structure check. Any error
 * is re-raised with the file name and line number. toLines writes the settings line and then each
 * chain once, starting with the playing chain, and save keeps a backup before writing.
 */
#include "ScriptFile.h"

#include "Conversions.h"
#include "FileHelpers.h"
#include "QuillonError.h"
#include "RobosapienCommands.h"
#include "ScriptStructure.h"

#include <map>
#include <set>

namespace quillon {

namespace {

constexpr const char* kLoopKey = "loop";

// Appends the chain from `top` southwards, each block once.
void appendChain(const TScriptDocument& document, const std::string& top,
                 std::set<const TCommandBlock*>& written, TDynamicStringArray& lines) {
    // The written set is shared between calls, so a block reached from two tops is written once.
    // Special blocks are skipped, but the walk continues past them.
    for (const TCommandBlock* block = document.findByIDOrNil(top);
         block != nullptr && written.insert(block).second;
         block = block->southLink.empty() ? nullptr : document.findByIDOrNil(block->southLink)) {
        if (!block->isSpecial) {
            lines.push_back(block->saveToString());
        }
    }
}

} // namespace

TScriptFileContent TScriptFile::load(const std::string& fileName, const TRobosapienCommands& commands) {
    if (!fileExists(fileName)) {
        throw EQuillonError(
            "(TfrmScriptShop.LoadScript) there is no script file named: " + std::string(CRLF) + fileName);
    }
    TScriptFileContent content;
    content.document = std::make_unique<TScriptDocument>();
    TScriptDocument& document = *content.document;
    // The start block is made first and marked special; it is never read from or written to the
    // file.
    TCommandBlock& start = document.newCommandBlock(TScriptDocument::kStartBlockID);
    start.isSpecial = true;
    const TDynamicStringArray lines = readTextLines(fileName);
    const auto where = [&fileName](size_t index) {
        return "(TScriptFile.load) Line " + std::to_string(index + 1) + " of the script file " + fileName +
               ":" + CRLF;
    };
    std::map<std::string, size_t> lineOfBlock;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string line = trim(lines[i]);
        if (line.empty()) {
            continue;
        }
        try {
            TCommandBlock read;
            read.loadFromString(line);
            // The settings block carries "key=value" in its command name; keys other than loop are
            // ignored.
            if (sameText(read.blockID, TCommandBlock::kSettingsID)) {
                const auto [key, value] = SplitOnce(read.commandName, "=", true);
                if (sameText(key, kLoopKey)) {
                    content.loop = stringToBoolean(value);
                }
                continue;
            }
            // A single unknown command rejects the whole file.
            if (commands.findCommandByName(read.commandName) == nullptr) {
                throw EQuillonError("(TScriptFile.load) The robot has no command named: " +
                                    inputExcerpt(read.commandName) + ".");
            }
            // The parsed block is copied over a freshly added block with the same ID.
            document.newCommandBlock(read.blockID) = read;
            // The ID is stored in lower case so a structure error can be mapped back to its line;
            // a later block with the same ID overwrites the earlier entry.
            lineOfBlock[lowerCase(read.blockID)] = i;
        } catch (const std::exception& error) {
            throw EQuillonError(where(i) + error.what());
        }
    }
    // The start block is not in the file: its link is restored from the block that hangs below it.
    start.southLink = document.getFirstCommandBlockName();
    try {
        TScriptStructure::check(document, content.loop);
    } catch (const EScriptStructureError& error) {
        throw EScriptStructureError(error.blockID, error.reason,
                                    where(lineOfBlock[lowerCase(error.blockID)]) + error.reason);
    }
    return content;
}

TDynamicStringArray TScriptFile::toLines(const TScriptDocument& document, bool loop) {
    // The settings line always comes first, with the loop flag written as "true" or "false".
    TDynamicStringArray lines{TCommandBlock(kLoopKey, loop ? "true" : "false").saveToString()};
    std::set<const TCommandBlock*> written;
    appendChain(document, document.getFirstCommandBlockName(), written, lines);
    // Then the floating chains, each from its top, and last whatever only a cycle reaches.
    for (int i = 0; i < document.count(); ++i) {
        const TCommandBlock& block = document.getCommandBlockByIndex(i);
        const TCommandBlock* north = document.findByIDOrNil(block.northLink);
        // A block whose north link finds no block, or finds a special one such as start, is
        // treated as the top of a chain.
        if (north == nullptr || north->isSpecial) {
            appendChain(document, block.blockID, written, lines);
        }
    }
    // This pass catches chains that have no top. For example, with A and B linked in a cycle,
    // neither is picked above, so A and then B are written here.
    for (int i = 0; i < document.count(); ++i) {
        appendChain(document, document.getCommandBlockByIndex(i).blockID, written, lines);
    }
    return lines;
}

std::string TScriptFile::backupFileName(const std::string& fileName) {
    return changeFileExt(fileName, std::string(".~") + "rsm");
}

void TScriptFile::save(const TScriptDocument& document, bool loop, const std::string& fileName) {
    // If the file does not exist yet, the backup step is skipped; if the backup fails, the
    // existing file is left untouched.
    if (fileExists(fileName) && !copyFile(fileName, backupFileName(fileName), false)) {
        throw EFileError("(TfrmScriptShop.SaveScript) Unable to make the backup copy of: " + fileName);
    }
    // The lines are joined with CRLF and a final CRLF is added.
    StringToFile(implode(toLines(document, loop), CRLF) + CRLF, fileName);
}

} // namespace quillon
