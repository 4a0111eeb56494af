#pragma once

#include "ObjectContainer.h"

#include <functional>
#include <memory>
#include <string>

namespace quillon {

// One voice phrase and the script it plays.
class TVoiceCommandToScriptObject : public TObjectContained {
public:
    std::string voiceCommand;         // as the user typed it, trimmed
    std::string filteredVoiceCommand; // the normalised phrase, the key
    std::string scriptFileName;       // without folder

    // "phrase","NORMALISED PHRASE",file.rsm
    std::string saveToString() const override;
    void loadFromString(const std::string& s) override;
    bool Equals(const TObjectContained& other) const override;
    std::unique_ptr<TObjectContained> Clone() const override;
};

// The robot's voice phrases for scripts ("voice-to-script.txt" in its script folder): a script has at
// most one phrase and a phrase names at most one script.
class TVoiceCommandToScript : public TObjectContainer {
public:
    TVoiceCommandToScript();

    // Letters and blanks only, upper case, trimmed.
    static std::string filterTheText(const std::string& text);

    std::string makeID(const TObjectContained& object) const override;
    void beforeDeletion(TObjectContained& object) override;

    void newMapping(const std::string& voiceCommand, const std::string& scriptFileName);
    // newMapping made to the file (see changeOnDisk): another window's or program's phrases stay.
    void saveMapping(const std::string& fileName, const std::string& voiceCommand,
                     const std::string& scriptFileName);
    // Gives the mapping of a normalised phrase another phrase (normalised here), in the file (see
    // changeOnDisk); raises when the file has no such mapping or the new phrase is taken.
    void savePhraseChange(const std::string& fileName, const std::string& oldPhrase,
                          const std::string& newPhrase);
    // The script of a phrase (normalised first); empty when none.
    std::string findByVoiceCommand(const std::string& phrase) const;
    // The typed phrase of a script (exact file name); empty when none.
    std::string findByScriptFilename(const std::string& scriptFileName) const;
    TDynamicStringArray getListOfVoiceRecognitionPhrases() const;
    TVoiceCommandToScriptObject& getVoiceCommandScriptObjectByIndex(int index) const;
    TVoiceCommandToScriptObject* getVoiceCommandScriptObjectByCommandText(const std::string& key) const;

    // The normalised phrases may differ from what the speech engine was last given; voice control
    // clears it once it has rebuilt its context.
    bool phrasesChanged = true;

protected:
    std::unique_ptr<TObjectContainer> createEmpty() const override;

private:
    void changeMappingsOnDisk(const std::string& fileName,
                              const std::function<void(TVoiceCommandToScript&)>& change);
    TVoiceCommandToScriptObject* doFindByScriptFilename(const std::string& scriptFileName) const;
};

} // namespace quillon
