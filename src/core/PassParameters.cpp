/*
 * Stores and reads the script name one instance hands to another, kept in a per-robot parameter
 * file whose path the data layout builds. Both directions refuse anything isPlainScriptName
 * rejects, so a name is checked before it is written and again after it is read back from another
 * process.
 */
#include "PassParameters.h"

#include "DataLayout.h"
#include "FileHelpers.h"
#include "QuillonError.h"
#include "SharedConstants.h"

namespace quillon {

TPassParameters::TPassParameters(const TDataLayout& layout) : layout_(layout) {}

const std::string& TPassParameters::userScriptsFolder() const {
    return layout_.userScriptsFolder();
}

// The path is the robot's script file spec for the fixed name TRIGGER_SCRIPT_PARAMETER_FILENAME,
// as TDataLayout builds it.
std::string TPassParameters::parameterFile(const std::string& robot) const {
    return layout_.buildScriptFilespec(robot, TRIGGER_SCRIPT_PARAMETER_FILENAME);
}

void TPassParameters::setTriggerScript(const std::string& robot, const std::string& scriptName) const {
    // The check comes before the write, so a refused name leaves the existing parameter file as it
    // was.
    if (!isPlainScriptName(scriptName)) {
        throw EQuillonError(
            "(TPassParameters.setTriggerScript) A trigger script must be a script file name such "
            "as dance.rsm: " +
            inputExcerpt(scriptName));
    }
    StringToFile(scriptName, parameterFile(robot));
}

std::string TPassParameters::getTriggerScript(const std::string& robot) const {
    // Another program may have written the file: a name is one line, never megabytes.
    const std::string name = loadStringFromFile(parameterFile(robot), 4096);
    // An empty or unreadable file content fails this check too, so the caller gets an error rather
    // than an empty script name.
    if (!isPlainScriptName(name)) {
        throw EQuillonError("(TPassParameters.getTriggerScript) Refused the trigger script name \"" +
                            inputExcerpt(name) +
                            "\": only a script file name such as dance.rsm is accepted.");
    }
    return name;
}

} // namespace quillon
