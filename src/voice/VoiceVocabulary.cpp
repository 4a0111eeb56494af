#include "VoiceVocabulary.h"

#include "RobosapienCommands.h"
#include "VoiceCommandToScript.h"

#include <algorithm>

namespace quillon {

TVoiceVocabulary::TVoiceVocabulary(const TRobosapienCommands& commands, const TVoiceCommandToScript& scripts)
    : commands_(commands), scripts_(scripts) {}

TDynamicStringArray TVoiceVocabulary::reservedPhrases() const {
    // Playing and stopping the script are answered by voice control itself, so the engine must hear
    // them like the other reserved phrases.
    TDynamicStringArray phrases{kMyCommands, kTerminate, kPlayScript, kStopScript};
    for (int i = 0; i < commands_.getCommandGroupCount(); ++i) {
        const std::string& phrase = commands_.getCommandGroupDetailsByIndex(i).groupVoiceRecoPhrase;
        if (!phrase.empty()) {
            phrases.push_back(phrase);
        }
    }
    return phrases;
}

TDynamicStringArray TVoiceVocabulary::contextPhrases(bool reducedVocabulary,
                                                     const TPostProcess& postProcess) const {
    TDynamicStringArray phrases =
        appendStringArrays(appendStringArrays(commands_.getListOfVoiceRecognitionPhrases(reducedVocabulary),
                                              scripts_.getListOfVoiceRecognitionPhrases()),
                           reservedPhrases());
    for (std::string& phrase : phrases) {
        phrase = ReplaceCharWithString(phrase, ' ', "_");
    }
    // A group's title beside its activation phrase ("Moves", "MOVES") is one phrase, to the engine and to
    // whoever reads the list: the capitals stay, as the group's lookup compares them.
    const TDynamicStringArray all = phrases;
    std::erase_if(phrases, [&all](const std::string& phrase) {
        const std::string capitals = upperCase(phrase);
        return phrase != capitals && std::find(all.begin(), all.end(), capitals) != all.end();
    });
    return postProcess ? postProcess(phrases) : phrases;
}

bool TVoiceVocabulary::isDuplicateVoiceCommand(const std::string& phrase, std::string& reason) const {
    reason.clear();
    if (findStringInStringArray(phrase, commands_.getListOfVoiceRecognitionPhrases(false), false) >= 0) {
        reason =
            "You are already using that voice command for one of the Robosapien remote control functions.";
    } else if (findStringInStringArray(phrase, scripts_.getListOfVoiceRecognitionPhrases(), false) >= 0) {
        reason = "You are already using that voice command for one of your voice activated scripts.";
    } else if (findStringInStringArray(phrase, reservedPhrases(), false) >= 0) {
        reason = "That voice command is reserved for use by Quillon itself.";
    }
    return !reason.empty();
}

std::string TVoiceVocabulary::phraseOfResult(const std::string& text) {
    const TDynamicStringArray words = Split(trim(text), ' ', false);
    return words.empty() ? std::string() : trim(ReplaceCharWithString(words.front(), '_', " "));
}

} // namespace quillon
