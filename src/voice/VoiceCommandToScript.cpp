/*
 * Maps spoken phrases to robot script files and stores them as text lines in a keyed container.
 * Each record holds the phrase as typed, its filterTheText form, which is the container key, and a
 * script file name that must pass isPlainScriptName. newMapping keeps one phrase per script and
 * one script per phrase, and phrasesChanged marks when the phrase set the recogniser needs may
 * have changed. The save methods apply their change through changeOnDisk and compare the phrase
 * lists before and after.
 */
#include "VoiceCommandToScript.h"

#include "FileHelpers.h"
#include "QuillonError.h"

namespace quillon {

namespace {

// Wraps text in double quotes and doubles any inner quote, so say "hi" becomes "say ""hi""".
std::string quoted(const std::string& text) {
    return "\"" + ReplaceString(text, "\"", "\"\"") + "\"";
}

// A field as written by quoted(), or a bare one.
std::string unquoted(const std::string& field) {
    // Only a field that starts and ends with a quote is unwrapped. A field that is a single quote
    // character is kept as is, because the size must be at least 2.
    if (field.size() >= 2 && field.front() == '"' && field.back() == '"') {
        return ReplaceString(field.substr(1, field.size() - 2), "\"\"", "\"");
    }
    return field;
}

// The file name is joined to the robot's script folder when its phrase is heard, so it must stay in it.
void checkScriptFileName(const std::string& name, const char* operation) {
    if (!isPlainScriptName(name)) {
        throw EQuillonError("(" + std::string(operation) + ") Refused the script file name \"" +
                            inputExcerpt(name) +
                            "\": only a script file name such as dance.rsm is accepted.");
    }
}

} // namespace

// Writes three comma-separated fields; the two phrases are quoted and the file name is not.
std::string TVoiceCommandToScriptObject::saveToString() const {
    return quoted(voiceCommand) + "," + quoted(filteredVoiceCommand) + "," + scriptFileName;
}

// Requires exactly three fields, a script name that stays inside the script folder and a non-empty
// filtered phrase.
void TVoiceCommandToScriptObject::loadFromString(const std::string& s) {
    const TDynamicStringArray fields = SplitObeyQuotedStrings(s, ',', true, '"');
    if (fields.size() != 3) {
        throw EQuillonError("(TVoiceCommandToScriptObject.fromString) Invalid string: " + inputExcerpt(s) +
                            ".");
    }
    voiceCommand = unquoted(fields[0]);
    filteredVoiceCommand = unquoted(fields[1]);
    scriptFileName = unquoted(fields[2]);
    checkScriptFileName(scriptFileName, "TVoiceCommandToScriptObject.fromString");
    // Refused here rather than when voice control starts and asks for the phrases.
    if (filteredVoiceCommand.empty()) {
        throw EQuillonError("(TVoiceCommandToScriptObject.fromString) No voice phrase: " + inputExcerpt(s) +
                            ".");
    }
}

// Any other contained type compares unequal. All three fields must match exactly, so phrases typed
// differently but sharing a key are not equal.
bool TVoiceCommandToScriptObject::Equals(const TObjectContained& other) const {
    const auto* that = dynamic_cast<const TVoiceCommandToScriptObject*>(&other);
    return that != nullptr && voiceCommand == that->voiceCommand &&
           filteredVoiceCommand == that->filteredVoiceCommand && scriptFileName == that->scriptFileName;
}

std::unique_ptr<TObjectContained> TVoiceCommandToScriptObject::Clone() const {
    return std::make_unique<TVoiceCommandToScriptObject>(*this);
}

// Gives the base container a factory for empty records of this type.
TVoiceCommandToScript::TVoiceCommandToScript()
    : TObjectContainer([] { return std::make_unique<TVoiceCommandToScriptObject>(); }) {}

std::unique_ptr<TObjectContainer> TVoiceCommandToScript::createEmpty() const {
    return std::make_unique<TVoiceCommandToScript>();
}

std::string TVoiceCommandToScript::filterTheText(const std::string& text) {
    return trim(upperCase(alphaOnly(text)));
}

// The filtered phrase is the key, so phrases that filter to the same text share one record.
std::string TVoiceCommandToScript::makeID(const TObjectContained& object) const {
    return static_cast<const TVoiceCommandToScriptObject&>(object).filteredVoiceCommand;
}

// Marks the phrase set as changed whenever the base container removes a record.
void TVoiceCommandToScript::beforeDeletion(TObjectContained& object) {
    TObjectContainer::beforeDeletion(object);
    phrasesChanged = true;
}

// Scans linearly and returns the first record whose file name matches exactly, case included, or
// nullptr.
TVoiceCommandToScriptObject*
TVoiceCommandToScript::doFindByScriptFilename(const std::string& scriptFileName) const {
    for (int i = 0; i < count(); ++i) {
        auto* object = dynamic_cast<TVoiceCommandToScriptObject*>(getObjectByNdx(i));
        if (object == nullptr) {
            throw EQuillonError(
                "(TVoiceCommandToScript.doFindByScriptFilename) NULL voice command to script record found.");
        }
        if (object->scriptFileName == scriptFileName) {
            return object;
        }
    }
    return nullptr;
}

// Rejects unsafe file names before anything is changed. It then drops this script's old record,
// and then any record already holding the new key, so afterwards the script has exactly this one
// phrase.
void TVoiceCommandToScript::newMapping(const std::string& voiceCommand, const std::string& scriptFileName) {
    checkScriptFileName(scriptFileName, "TVoiceCommandToScript.newMapping");
    std::string oldPhrase;
    if (TVoiceCommandToScriptObject* old = doFindByScriptFilename(scriptFileName)) {
        oldPhrase = old->filteredVoiceCommand;
        Delete(oldPhrase);
    }
    const std::string key = filterTheText(voiceCommand);
    // A phrase held by another script moves to this one.
    if (findByID(key) != nullptr) {
        Delete(key);
    }
    auto object = std::make_unique<TVoiceCommandToScriptObject>();
    // Keeps the typed phrase trimmed for display, while the key is the filtered form.
    object->voiceCommand = trim(voiceCommand);
    object->filteredVoiceCommand = key;
    object->scriptFileName = scriptFileName;
    Add(std::move(object));
    // Flags a change only when the new key differs from the phrase this script held before; an
    // unmapped script counts as having held an empty phrase.
    if (oldPhrase != key) {
        phrasesChanged = true;
    }
}

// Compares the phrase lists taken before and after the disk update. The lambda casts back to this
// type because changeOnDisk works on the base container.
void TVoiceCommandToScript::changeMappingsOnDisk(const std::string& fileName,
                                                 const std::function<void(TVoiceCommandToScript&)>& change) {
    const TDynamicStringArray before = getListOfVoiceRecognitionPhrases();
    changeOnDisk(fileName,
                 [&](TObjectContainer& current) { change(static_cast<TVoiceCommandToScript&>(current)); });
    // Phrases another process saved count as much as this change.
    if (getListOfVoiceRecognitionPhrases() != before) {
        phrasesChanged = true;
    }
}

void TVoiceCommandToScript::saveMapping(const std::string& fileName, const std::string& voiceCommand,
                                        const std::string& scriptFileName) {
    changeMappingsOnDisk(
        fileName, [&](TVoiceCommandToScript& current) { current.newMapping(voiceCommand, scriptFileName); });
}

// Finds the record under oldPhrase exactly as given, with no filtering, so oldPhrase must already
// be in filtered form. The record's key is rewritten and updateKey re-files it, while voiceCommand
// keeps the old typed text. A missing record throws inside the change.
void TVoiceCommandToScript::savePhraseChange(const std::string& fileName, const std::string& oldPhrase,
                                             const std::string& newPhrase) {
    changeMappingsOnDisk(fileName, [&](TVoiceCommandToScript& current) {
        TVoiceCommandToScriptObject* mapping = current.getVoiceCommandScriptObjectByCommandText(oldPhrase);
        if (mapping == nullptr) {
            throw EQuillonError("(TVoiceCommandToScript.savePhraseChange) Unable to find the original "
                                "voice-command-to-script record for the voice command: " +
                                std::string(CRLF) + oldPhrase);
        }
        mapping->filteredVoiceCommand = filterTheText(newPhrase);
        current.updateKey(oldPhrase);
    });
}

// Filters the phrase before the lookup, so any text that filters to a stored key matches. An
// unknown phrase gives an empty string.
std::string TVoiceCommandToScript::findByVoiceCommand(const std::string& phrase) const {
    const int index = findIndex(filterTheText(phrase));
    if (index < 0) {
        return {};
    }
    auto* object = dynamic_cast<TVoiceCommandToScriptObject*>(getObjectByNdx(index));
    if (object == nullptr) {
        throw EQuillonError(
            "(TVoiceCommandToScript.findByVoiceCommand) NULL voice command to script record found.");
    }
    return object->scriptFileName;
}

// Returns the phrase as typed, not the key, or an empty string when no record uses the file name.
std::string TVoiceCommandToScript::findByScriptFilename(const std::string& scriptFileName) const {
    const TVoiceCommandToScriptObject* object = doFindByScriptFilename(scriptFileName);
    return object != nullptr ? object->voiceCommand : std::string();
}

// Returns the keys in container order. A record with an empty key throws rather than passing an
// empty phrase on.
TDynamicStringArray TVoiceCommandToScript::getListOfVoiceRecognitionPhrases() const {
    TDynamicStringArray phrases;
    for (int i = 0; i < count(); ++i) {
        auto* object = dynamic_cast<TVoiceCommandToScriptObject*>(getObjectByNdx(i));
        if (object == nullptr) {
            throw EQuillonError(
                "(TVoiceCommandToScript.getListOfVoiceRecognitionPhrases) Uninitialized voice "
                "command script record found.");
        }
        if (object->filteredVoiceCommand.empty()) {
            throw EQuillonError(
                "(TVoiceCommandToScript.getListOfVoiceRecognitionPhrases) Empty voice command.");
        }
        phrases.push_back(object->filteredVoiceCommand);
    }
    return phrases;
}

// validateIndex raises on an out-of-range index before the unchecked static_cast runs.
TVoiceCommandToScriptObject& TVoiceCommandToScript::getVoiceCommandScriptObjectByIndex(int index) const {
    validateIndex(index, "TVoiceCommandToScript.getVoiceCommandScriptObjectByIndex");
    return static_cast<TVoiceCommandToScriptObject&>(*getObjectByNdx(index));
}

// key is looked up as given, without filterTheText, and a miss returns nullptr.
TVoiceCommandToScriptObject*
TVoiceCommandToScript::getVoiceCommandScriptObjectByCommandText(const std::string& key) const {
    return dynamic_cast<TVoiceCommandToScriptObject*>(findByID(key));
}

} // namespace quillon
