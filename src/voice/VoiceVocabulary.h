#pragma once

#include "TextHelpers.h"

#include <functional>
#include <string>

namespace quillon {

class TRobosapienCommands;
class TVoiceCommandToScript;

// The phrases voice control listens for: the robot's command and group phrases, the phrases of the
// voice-activated scripts, and the phrases voice control keeps for itself.
class TVoiceVocabulary {
public:
    static constexpr const char* kMyCommands = "MY COMMANDS";
    static constexpr const char* kTerminate = "TERMINATE";
    static constexpr const char* kPlayScript = "PLAY SCRIPT";
    static constexpr const char* kStopScript = "STOP SCRIPT";

    // What a window (the Skype link, the tester) does to the phrases before the engine gets them.
    using TPostProcess = std::function<TDynamicStringArray(const TDynamicStringArray&)>;

    TVoiceVocabulary(const TRobosapienCommands& commands, const TVoiceCommandToScript& scripts);

    // "MY COMMANDS", "TERMINATE", "PLAY SCRIPT", "STOP SCRIPT", then each group's voice phrase in group
    // order.
    TDynamicStringArray reservedPhrases() const;
    // The phrases as the engine gets them: commands', scripts', then reserved ones, blanks as "_", and
    // post-processed when a method is given. Only essential commands' in reduced-vocabulary mode.
    TDynamicStringArray contextPhrases(bool reducedVocabulary, const TPostProcess& postProcess) const;
    // True, with the reason a user is shown, when the phrase is taken already (letter case ignored).
    bool isDuplicateVoiceCommand(const std::string& phrase, std::string& reason) const;

    // The phrase a recognised text stands for: its first blank-separated word with "_" read as blanks.
    static std::string phraseOfResult(const std::string& text);

private:
    const TRobosapienCommands& commands_;
    const TVoiceCommandToScript& scripts_;
};

} // namespace quillon
