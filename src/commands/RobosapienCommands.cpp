/*
 * Reads a robot's command file, as the lines loadLinesWithIncludes returns from under
 * robotCodesPath(), into owned group and command records. Each GROUP and ITEM line is checked, and
 * the first bad one raises an error carrying its file and line. The commands are then sorted by
 * name, and name look-ups binary-search that order. Saving writes a fixed header, every group and
 * then every command, under the file's lock. saveCommandEdits re-reads the file under that lock,
 * so edits land on its current contents.
 */
#include "RobosapienCommands.h"

#include "AppPaths.h"
#include "Conversions.h"
#include "FileLock.h"
#include "SharedConstants.h"

#include <algorithm>

namespace quillon {

namespace {

// Written as it stands, each entry followed by CRLF, at the top of every saved file. Every
// non-empty entry begins with "//", so loading skips them all; the final empty entry gives a blank
// line.
const char* const kFileHeader[] = {
    "// FILE FORMAT: ",
    "// NOTE: There must be at least one command marked with the following \"special usage "
    "labels\"!//\tignore_on",
    "//\tignore_off",
    "//\tnoisy_robot",
    "//\tsleep",
    "//\tstop",
    "//\ttest",
    "//\twait",
    "//  wake_up",
    "//  guard",
    "//  reset",
    "// All others should have \"none\" as their special usage label, but without the quotes.",
    "// ----------------",
    "// FILE FORMAT:",
    "//",
    "// GROUPS: name, title, number of columns, column headers, color, voice control tab title, bitmap file "
    "name "
    "for command graphics, voice reco phrase to activate",
    "// ITEMS: command name, default wait time, command title (button), voice recognition phrase, command "
    "group "
    "name, group column number, interruptible, special usage label, repeat count, enable voice reco",
    "// NOTE!!: The group name is in ITEM lines is CASE SENSITIVE!",
    "// ----------------",
    "",
};

// Attaches the source line's own file name and line number, so a bad line in an included file
// points at that file. Being noreturn, nothing after a call runs.
[[noreturn]] void raiseLineError(const std::string& message, const TSourceLine& origin) {
    throw ECommandFileError(message, origin.fileName, origin.lineNumber);
}

// The same compareText ordering is used by the lower_bound in findCommandByName; the sort and the
// search must agree or look-ups miss.
bool commandNameLess(const std::unique_ptr<TCommandDetails>& a, const std::unique_ptr<TCommandDetails>& b) {
    return compareText(a->commandName, b->commandName) < 0;
}

} // namespace

// Built once on first call. Its eleven entries also fix the order in which missing labels are
// listed and logged.
const TDynamicStringArray& TRobosapienCommands::requiredSpecialUsageLabels() {
    static const TDynamicStringArray labels{LABEL_IGNORE_ON,   LABEL_IGNORE_OFF, LABEL_TEST,
                                            LABEL_NOISY_ROBOT, LABEL_STOP,       LABEL_SLEEP,
                                            LABEL_WAKE_UP,     LABEL_WAIT,       LABEL_WAIT_FOR_TRIGGER,
                                            LABEL_GUARD,       LABEL_RESET};
    return labels;
}

TRobosapienCommands::TRobosapienCommands(std::string robotName, const std::string& fileName)
    : robotName_(std::move(robotName)), fileName_(fileName) {
    // Loads at once, so constructing with a bad or empty file raises.
    LoadFromFile(fileName);
}

void TRobosapienCommands::LoadFromFile(const std::string& fileName) {
    fileName_ = fileName;
    // Cleared first, so a reload replaces the records instead of adding to them.
    commands_.clear();
    groups_.clear();
    missingLabels_.clear();
    const std::vector<TSourceLine> lines = loadLinesWithIncludes(robotCodesPath(), fileName);
    if (lines.empty()) {
        throw ECommandFileError("(TRobosapienCommands.LoadFromFile) Robosapien command file is empty.",
                                fileName, 0);
    }
    for (const TSourceLine& origin : lines) {
        const std::string line = trim(origin.text);
        // Trimmed first, so indented comments and lines of only spaces are skipped too.
        if (line.empty() || StartsWith(line, "//", false)) {
            continue;
        }
        if (StartsWith(line, "GROUP: ", false)) {
            // The 7 characters of "GROUP: " are cut off, and ITEM lines lose the 6 of "ITEM: ";
            // "ITEM: walk, 500, ..." passes on "walk, 500, ...". A trimmed "GROUP:" with nothing
            // after it has no trailing space and falls to the unknown-line error.
            parseGroupLine(line.substr(7), line, origin);
        } else if (StartsWith(line, "ITEM: ", false)) {
            parseItemLine(line.substr(6), line, origin);
        } else {
            raiseLineError("(TRobosapienCommands.loadFromFile) Invalid command line, unknown line type: " +
                               std::string(CRLF) + inputExcerpt(line),
                           origin);
        }
    }
    // Stable, so commands that compareText ranks equal keep their file order. Index access and the
    // label and phrase searches all see this name order.
    std::stable_sort(commands_.begin(), commands_.end(), commandNameLess);
    // A missing label is only recorded and logged; the load still succeeds.
    checkSpecialUsageLabels();
}

void TRobosapienCommands::parseGroupLine(const std::string& text, const std::string& line,
                                         const TSourceLine& origin) {
    const std::string context = "(TRobosapienCommands.parseGroupLine) Invalid group line, ";
    const TDynamicStringArray fields = Split(text, ',', true);
    // Exactly eight fields, in the order toString writes them: name, title, column count, headers,
    // colour, tab title, bitmap, phrase.
    if (fields.size() != 8) {
        raiseLineError(context + "incorrect number of fields: " + CRLF + inputExcerpt(line), origin);
    }
    auto group = std::make_unique<TCommandGroupDetails>();
    group->groupName = fields[0];
    group->groupTitle = fields[1];
    group->columnHeaders = Split(fields[3], '|', false);
    group->voiceControlTabTitle = fields[5];
    group->bitmapFileName = fields[6];
    // Stored upper-cased; getCommandGroupByRecoPhrase compares exactly, so callers must pass the
    // phrase in upper case.
    group->groupVoiceRecoPhrase = upperCase(fields[7]);
    // Conversion failures are raised again with the offending line appended and the line's
    // location.
    try {
        group->groupColor = stringToColor(fields[4]);
        group->numberOfColumns = strToInt(fields[2]);
    } catch (const EQuillonError& error) {
        raiseLineError(error.what() + std::string(CRLF) + inputExcerpt(line), origin);
    }
    if (group->numberOfColumns < 1) {
        raiseLineError(context + "number of columns cannot be less than one: " + CRLF + inputExcerpt(line),
                       origin);
    }
    // A count of "3" needs exactly three headers, such as "Walk|Turn|Arms".
    if (static_cast<int32_t>(group->columnHeaders.size()) != group->numberOfColumns) {
        raiseLineError(context + "number of columns does not match the number of column header labels: " +
                           CRLF + inputExcerpt(line),
                       origin);
    }
    // The picture must exist in the program folder's graphics folder, or the whole load fails.
    const std::string bitmap = GetExePath() + GRAPHICS_FOLDER + group->bitmapFileName;
    if (!fileExists(bitmap)) {
        raiseLineError("(TRobosapienCommands.parseGroupLine) Invalid command bitmap filename: " +
                           std::string(CRLF) + inputExcerpt(bitmap),
                       origin);
    }
    // One zeroed counter per column; parseItemLine indexes it by the command's column number.
    group->columnCommandCounts.assign(static_cast<size_t>(group->numberOfColumns), 0);
    groups_.push_back(std::move(group));
}

void TRobosapienCommands::parseItemLine(const std::string& text, const std::string& line,
                                        const TSourceLine& origin) {
    const std::string context = "(TRobosapienCommands.parseItemLine) Invalid command line, ";
    auto command = std::make_unique<TCommandDetails>();
    try {
        // A conversion error gets the line appended; any other EQuillonError, such as a wrong
        // field count, keeps only its own message.
        command->loadFromString(text);
    } catch (const EConvertError& error) {
        raiseLineError(error.what() + std::string(CRLF) + inputExcerpt(line), origin);
    } catch (const EQuillonError& error) {
        raiseLineError(error.what(), origin);
    }
    // Only groups read earlier in the file are searched, so a GROUP line must come before the ITEM
    // lines that name it.
    const auto group = std::find_if(groups_.begin(), groups_.end(), [&](const auto& g) {
        return sameText(g->groupName, command->groupName);
    });
    if (group == groups_.end()) {
        raiseLineError(context + "command group given in ITEM line does not exist: " + CRLF +
                           inputExcerpt(line),
                       origin);
    }
    TCommandGroupDetails& details = **group;
    // Columns are counted from zero: with three columns only 0, 1 and 2 pass.
    if (command->groupColumnNumber < 0 || command->groupColumnNumber >= details.numberOfColumns) {
        raiseLineError(context + "command group column number given in ITEM line is not valid: " + CRLF +
                           inputExcerpt(line),
                       origin);
    }
    // Together with the next check, this leaves -1 and 1 to 10 as the only repeat counts; 0, -2
    // and 11 are refused.
    if (command->repeatCount <= 0 && command->repeatCount != -1) {
        raiseLineError(context + "repeat count is negative, but not -1: " + CRLF + inputExcerpt(line),
                       origin);
    }
    if (command->repeatCount > 10) {
        raiseLineError(context + "repeat count is greater than 10: " + CRLF + inputExcerpt(line), origin);
    }
    // Counts the commands per column. With columns of 2, 5 and 3 commands, maxColumnCommandCount
    // ends at 5.
    int32_t& columnCount = details.columnCommandCounts[static_cast<size_t>(command->groupColumnNumber)];
    ++columnCount;
    details.maxColumnCommandCount = std::max(details.maxColumnCommandCount, columnCount);
    commands_.push_back(std::move(command));
}

void TRobosapienCommands::checkSpecialUsageLabels() {
    // Labels are compared exactly, letter case included, through getCommandBySpecialUsageLabel.
    for (const std::string& label : requiredSpecialUsageLabels()) {
        if (getCommandBySpecialUsageLabel(label) == nullptr) {
            missingLabels_.push_back(label);
        }
    }
    if (missingLabels_.empty()) {
        return;
    }
    std::string text =
        "The following special usage commands were missingfrom the robot command file named: " +
        std::string(CRLF) + "--> " + fileName_ + CRLF;
    for (const std::string& label : missingLabels_) {
        text += CRLF + label;
    }
    // The log is written only when some label is missing.
    StringToFile(text, GetAppTempFolder() + "missing-special-usage-commands.log");
}

void TRobosapienCommands::SaveToFile(const std::string& fileName) const {
    // The lock lives until the function returns, so the whole write happens under it.
    const TFileLock otherProcesses(fileName);
    writeFile(fileName);
}

void TRobosapienCommands::writeFile(const std::string& fileName) const {
    std::string text;
    for (const char* line : kFileHeader) {
        text += line;
        text += CRLF;
    }
    // Groups go before commands so that a reload finds each ITEM's group already read.
    for (const auto& group : groups_) {
        text += "GROUP: " + group->toString() + CRLF;
    }
    for (const auto& command : commands_) {
        // Every command is checked before anything is written, since the file is only written at
        // the end; a refused record leaves the file untouched.
        if (const std::string reason = command->unstorableReason(); !reason.empty()) {
            // Written, the line would split into other fields and the next start would refuse the file.
            throw EQuillonError("(TRobosapienCommands.SaveToFile) The command \"" + command->commandTitle +
                                "\" cannot be saved: " + reason + ", which the command file uses to " +
                                "separate its entries.");
        }
        text += "ITEM: " + command->toString() + CRLF;
    }
    StringToFileKeepingBackup(text, fileName, "TRobosapienCommands.SaveToFile");
}

void TRobosapienCommands::saveToDisk() const {
    // Saves to the file last loaded.
    SaveToFile(fileName_);
}

void TRobosapienCommands::saveCommandEdits(const std::vector<TCommandEdit>& edits) {
    const TFileLock otherProcesses(fileName_);
    // The file as it is now: another instance may have saved edits of its own since this one read it.
    std::unique_ptr<TRobosapienCommands> current;
    // With no file on disk the edits are made to this database's own records.
    if (fileExists(fileName_)) {
        current = std::make_unique<TRobosapienCommands>(robotName_, fileName_);
    }
    const TRobosapienCommands& target = current ? *current : *this;
    std::vector<std::pair<TCommandDetails*, TCommandDetails>> saved;
    try {
        for (const TCommandEdit& edit : edits) {
            // When the file was re-read, the edit's record serves only for its name; the matching
            // record of the fresh copy is the one changed.
            TCommandDetails* record = target.findCommandByName(edit.record->commandName);
            if (record == nullptr) {
                throw EQuillonError("(TRobosapienCommands.saveCommandEdits) The command file no longer has "
                                    "the command " +
                                    edit.record->commandName + ".");
            }
            // Each record's value before the edit is kept, so a failure part way through can
            // restore every record changed so far.
            saved.emplace_back(record, *record);
            // Goes through the text form, so the record gets just what a file line can carry. An
            // edited field holding "," changes the field count and raises here, which rolls back.
            record->loadFromString(edit.edited->toString());
        }
        target.writeFile(fileName_);
    } catch (...) {
        // Only this database's own records were changed in place: they get their values back.
        for (auto& [record, before] : saved) {
            *record = before;
        }
        throw;
    }
    // After a good save this database takes on each command's saved values from the fresh copy,
    // other writers' edits included. Commands found only in the file are not added, and groups are
    // not refreshed.
    if (current) {
        for (const auto& command : commands_) {
            if (const TCommandDetails* now = current->findCommandByName(command->commandName)) {
                *command = *now;
            }
        }
    }
}

TCommandDetails& TRobosapienCommands::getCommandDetailsByIndex(int i) const {
    // Indexes run from 0 to getCommandCount() - 1, in name order.
    if (i < 0 || i >= getCommandCount()) {
        throw EQuillonError("(TRobosapienCommands.getCommandDetailsByIndex) Invalid index: " + SStr(i) + ".");
    }
    return *commands_[static_cast<size_t>(i)];
}

TCommandGroupDetails& TRobosapienCommands::getCommandGroupDetailsByIndex(int i) const {
    if (i < 0 || i >= getCommandGroupCount()) {
        throw EQuillonError("(TRobosapienCommands.getCommandGroupDetailsByIndex) Invalid index: " + SStr(i) +
                            ".");
    }
    return *groups_[static_cast<size_t>(i)];
}

TCommandDetails* TRobosapienCommands::findCommandByName(const std::string& name) const {
    const auto position =
        std::lower_bound(commands_.begin(), commands_.end(), name,
                         [](const std::unique_ptr<TCommandDetails>& c, const std::string& n) {
                             return compareText(c->commandName, n) < 0;
                         });
    if (position == commands_.end() || !sameText((*position)->commandName, name)) {
        return nullptr;
    }
    return position->get();
}

TCommandDetails& TRobosapienCommands::getCommandByName(const std::string& name) const {
    TCommandDetails* command = findCommandByName(name);
    if (command == nullptr) {
        throw EQuillonError("(TRobosapienCommands.validateCommandIndex) Invalid command index.");
    }
    return *command;
}

TCommandGroupDetails& TRobosapienCommands::getCommandGroupByName(const std::string& name) const {
    for (const auto& group : groups_) {
        if (sameText(group->groupName, name)) {
            return *group;
        }
    }
    throw EQuillonError("(TRobosapienCommands.getCommandGroupDetailsByIndex) Invalid group name: " + name +
                        ".");
}

TCommandDetails* TRobosapienCommands::getCommandBySpecialUsageLabel(const std::string& label) const {
    for (const auto& command : commands_) {
        // Exact comparison, letter case included. The first match in name order wins.
        if (command->specialUsageLabel == label) {
            return command.get();
        }
    }
    return nullptr;
}

TCommandDetails* TRobosapienCommands::getCommandByRecoPhrase(const std::string& phrase) const {
    TCommandDetails* found = nullptr;
    // The scan does not stop at a match, so when several commands share a phrase the last in name
    // order wins.
    for (const auto& command : commands_) {
        if (inArray(phrase, command->voiceRecoPhrases)) {
            found = command.get();
        }
    }
    return found;
}

TCommandGroupDetails* TRobosapienCommands::getCommandGroupByRecoPhrase(const std::string& phrase) const {
    for (const auto& group : groups_) {
        // A group without a tab title is never matched, even when its phrase is equal.
        if (!group->voiceControlTabTitle.empty() && group->groupVoiceRecoPhrase == phrase) {
            return group.get();
        }
    }
    return nullptr;
}

std::vector<TCommandDetails*> TRobosapienCommands::getCommandsInGroup(const std::string& groupName) const {
    std::vector<TCommandDetails*> result;
    for (const auto& command : commands_) {
        // Plain == on the group name, so letter case must match.
        if (command->groupName == groupName) {
            result.push_back(command.get());
        }
    }
    return result;
}

TDynamicStringArray TRobosapienCommands::getListOfVoiceRecognitionPhrases(bool reducedVocabulary) const {
    TDynamicStringArray phrases;
    for (const auto& command : commands_) {
        // With reducedVocabulary false every command's phrases are included.
        if (!reducedVocabulary || command->enableVoiceReco) {
            phrases.insert(phrases.end(), command->voiceRecoPhrases.begin(), command->voiceRecoPhrases.end());
        }
    }
    // Tab titles are added whatever the vocabulary mode; these are the titles, not the upper-cased
    // activation phrases that getCommandGroupByRecoPhrase matches.
    for (const auto& group : groups_) {
        if (!group->voiceControlTabTitle.empty()) {
            phrases.push_back(group->voiceControlTabTitle);
        }
    }
    return phrases;
}

} // namespace quillon
