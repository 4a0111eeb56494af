/*
 * Replaces a help text's place-holders with the titles of two labelled commands from the robot's
 * command database. Raises EQuillonError when either command is missing.
 */
#include "HelpCode.h"

#include "QuillonError.h"
#include "RobosapienCommands.h"
#include "SharedConstants.h"
#include "TextHelpers.h"

namespace quillon {

std::string postProcessHelpDocument(const std::string& text, const TRobosapienCommands& database) {
    const TCommandDetails* test = database.getCommandBySpecialUsageLabel(LABEL_TEST);
    if (test == nullptr) {
        throw EQuillonError("(postProcessHelpDocument) the \"test\" command details could not be found.");
    }
    const TCommandDetails* noisy = database.getCommandBySpecialUsageLabel(LABEL_NOISY_ROBOT);
    if (noisy == nullptr) {
        throw EQuillonError(
            "(postProcessHelpDocument) the \"noisy robot\" command details could not be found.");
    }
    // Both commands are looked up before any replacement, so the call either returns the filled
    // text or throws.
    return ReplaceString(ReplaceString(text, PLACEHOLDER_TEST, test->commandTitle), PLACEHOLDER_NOISY_ROBOT,
                         noisy->commandTitle);
}

} // namespace quillon
