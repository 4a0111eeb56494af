#pragma once

#include "TextHelpers.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace quillon {

// One robot command as the command database holds it. Its one-line text form is also its form in
// the database file: the ten fields in declaration order, joined by ", ".
class TCommandDetails {
public:
    std::string commandName;
    // How long the robot needs for the command; the wait after it when a script gives none.
    int32_t defaultWaitTime = -1;
    std::string commandTitle;
    TDynamicStringArray voiceRecoPhrases;
    std::string groupName;
    int32_t groupColumnNumber = -1;
    // When the next command comes early, no stop command is sent first.
    bool interruptible = false;
    std::string specialUsageLabel;
    // 1 to 10, or -1: repeat for the wait time given with the send.
    int32_t repeatCount = 1;
    // An essential command: offered to the recogniser even in reduced-vocabulary mode.
    bool enableVoiceReco = true;

    std::string toString() const;
    // Raises on a wrong field count or a field that is not an integer where one belongs.
    void loadFromString(const std::string& s);
    bool Equals(const TCommandDetails& other) const;
    // Why the record cannot be written as one line of the file (a field holding ",", a phrase holding
    // "|", a line break), naming the field; empty when it can.
    std::string unstorableReason() const;
    // The separators of the file that the text holds, quoted and joined ("\",\" and \"|\""); empty when
    // none.
    static std::string separatorsIn(std::string_view text);
    std::unique_ptr<TCommandDetails> Clone() const;
};

} // namespace quillon
