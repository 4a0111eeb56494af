#pragma once

#include "CommandDetails.h"
#include "CommandGroupDetails.h"
#include "FileHelpers.h"
#include "QuillonError.h"

#include <memory>
#include <string>
#include <vector>

namespace quillon {

// A bad line of a command database, with where it stands.
class ECommandFileError : public EDataFileError {
public:
    using EDataFileError::EDataFileError;
};

// The command database of one robot: every command and command group, loaded from the robot's
// command file, answering look-ups by name, index, group, special usage label and voice phrase.
// Owns its records; references to them stay valid while the database lives.
class TRobosapienCommands {
public:
    // The labels every robot must carry, in the order they are checked.
    static const TDynamicStringArray& requiredSpecialUsageLabels();

    TRobosapienCommands(std::string robotName, const std::string& fileName);

    void LoadFromFile(const std::string& fileName);
    // Writes the whole file or nothing; an existing file is kept as "<name>.~txt" first. Takes the
    // file's lock, as every save of it does, so no two writers interleave.
    void SaveToFile(const std::string& fileName) const;
    void saveToDisk() const;

    // One record of this database and the edited copy that is to replace it.
    struct TCommandEdit {
        TCommandDetails* record;
        const TCommandDetails* edited;
    };
    // Makes the edits to the records as the file holds them now, under the file's lock, and saves
    // them, so that another window's or program's edits of other records saved meanwhile are kept;
    // the records then hold what was saved. When the file cannot be read or written the records and
    // the file stay as they were, and the error is raised.
    void saveCommandEdits(const std::vector<TCommandEdit>& edits);

    int getCommandCount() const { return static_cast<int>(commands_.size()); }
    int getCommandGroupCount() const { return static_cast<int>(groups_.size()); }
    // In name order.
    TCommandDetails& getCommandDetailsByIndex(int i) const;
    // In file order.
    TCommandGroupDetails& getCommandGroupDetailsByIndex(int i) const;
    // Letter case ignored; raises for an unknown name.
    TCommandDetails& getCommandByName(const std::string& name) const;
    // Letter case ignored; nullptr for an unknown name.
    TCommandDetails* findCommandByName(const std::string& name) const;
    TCommandGroupDetails& getCommandGroupByName(const std::string& name) const;
    // The first command in name order with exactly this label, or nullptr.
    TCommandDetails* getCommandBySpecialUsageLabel(const std::string& label) const;
    // The last command in name order that has exactly this phrase, or nullptr.
    TCommandDetails* getCommandByRecoPhrase(const std::string& phrase) const;
    // The first group with a voice tab whose activation phrase is exactly this, or nullptr.
    TCommandGroupDetails* getCommandGroupByRecoPhrase(const std::string& phrase) const;
    // Commands whose group name matches exactly, letter case included, in name order.
    std::vector<TCommandDetails*> getCommandsInGroup(const std::string& groupName) const;
    // Every command phrase (only essential commands' in reduced-vocabulary mode), then every voice
    // tab title. Duplicates are kept.
    TDynamicStringArray getListOfVoiceRecognitionPhrases(bool reducedVocabulary) const;

    // Labels of requiredSpecialUsageLabels() that no command carries, found by the last load.
    const TDynamicStringArray& missingSpecialUsageLabels() const { return missingLabels_; }
    const std::string& fileName() const { return fileName_; }
    const std::string& robotName() const { return robotName_; }

private:
    void parseGroupLine(const std::string& fields, const std::string& line, const TSourceLine& origin);
    void parseItemLine(const std::string& fields, const std::string& line, const TSourceLine& origin);
    void checkSpecialUsageLabels();
    // SaveToFile without the lock, for callers that hold it.
    void writeFile(const std::string& fileName) const;

    std::string robotName_;
    std::string fileName_;
    std::vector<std::unique_ptr<TCommandDetails>> commands_;
    std::vector<std::unique_ptr<TCommandGroupDetails>> groups_;
    TDynamicStringArray missingLabels_;
};

} // namespace quillon
