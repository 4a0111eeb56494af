#pragma once

#include "InfraredDevice.h"
#include "TextHelpers.h"

#include <functional>
#include <iosfwd>
#include <string>

namespace quillon {

class TQuillonSession;
class TRobotList;

// Runs `run` on a session of the robot `chooseRobot` picks from the robot list, without windows: a
// core application, the transmitter the device choice allows and the instance bus when there is one.
// What `run` returns is the exit code.
int runHeadlessSession(const std::function<std::string(const TRobotList&)>& chooseRobot,
                       const TDynamicStringArray& deviceArguments, TDeviceChoice devices, std::ostream& out,
                       std::ostream& err, const std::function<int(TQuillonSession&)>& run);

} // namespace quillon
