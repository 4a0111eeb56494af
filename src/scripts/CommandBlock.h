#pragma once

#include "ObjectContainer.h"

#include <cstdint>
#include <string>

namespace quillon {

// One block of a script: a command with its wait time, its place on the canvas and its links to
// the blocks above and below. Its text form is one line of a script file.
class TCommandBlock : public TObjectContained {
public:
    static constexpr const char* kSettingsID = "VRX_SCRIPT_SETTINGS";

    TCommandBlock() = default;
    // A settings entry: the command name holds key + "=" + value.
    TCommandBlock(const std::string& key, const std::string& value);

    int32_t modifiedWaitTime = -1;
    std::string triggerScript;
    std::string commandName;
    std::string blockID;
    // The canvas's start and trash blocks: skipped by chain walks, never written.
    bool isSpecial = false;
    int32_t left = -1;
    int32_t top = -1;
    int32_t height = -1;
    int32_t width = -1;
    std::string caption;
    std::string northLink;
    std::string southLink;
    std::string eastLink;
    std::string westLink;

    std::string saveToString() const override;
    void loadFromString(const std::string& s) override;
    // Compares wait time, command, identifier, special flag, geometry and caption, not links.
    bool Equals(const TObjectContained& other) const override;
    // Copies what Equals compares; links and trigger script are not copied.
    std::unique_ptr<TObjectContained> Clone() const override;

    int32_t getModifiedWaitTime() const { return modifiedWaitTime; }
    void setModifiedWaitTime(int32_t value) { modifiedWaitTime = value; }
    const std::string& getTriggerScript() const { return triggerScript; }
    void setTriggerScript(const std::string& value) { triggerScript = value; }
    // Clears every link that names id.
    void removeUs(const std::string& id);
};

} // namespace quillon
