#pragma once

#include <string>

namespace quillon {

class TDataLayout;

// The script name a trigger hands to another instance travels in a small file in the receiving
// robot's script folder, because a broadcast carries only two numbers.
class TPassParameters {
public:
    explicit TPassParameters(const TDataLayout& layout);

    // Writes the name as the whole content of the robot's parameter file.
    void setTriggerScript(const std::string& robot, const std::string& scriptName) const;
    // The name in the robot's parameter file; it comes from another process, so anything but a
    // plain ".rsm" file name (isPlainScriptName) is refused.
    std::string getTriggerScript(const std::string& robot) const;
    std::string parameterFile(const std::string& robot) const;

    const std::string& userScriptsFolder() const;

private:
    const TDataLayout& layout_;
};

} // namespace quillon
