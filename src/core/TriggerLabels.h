#pragma once

#include <cstdint>
#include <string>

namespace quillon {

class TRobotList;

// Trigger commands carry the special usage label "trigger_" + robot name; "trigger_ROBOT_ID_ALL"
// addresses every robot.
bool isTriggerRobotCommand(const std::string& label);
std::string specialUsageLabelToRobotName(const std::string& label);
int32_t specialUsageLabelToRobotID(const TRobotList& robots, const std::string& label);
// True for the identifier of every robot, or the identifier of robotName.
bool robotIDAndNameMatch(const TRobotList& robots, int32_t id, const std::string& robotName);

} // namespace quillon
