#pragma once

#include "DataLayout.h"
#include "InstanceMessenger.h"
#include "PassParameters.h"
#include "RecordingBus.h"
#include "RobotList.h"

#include <string>

namespace quillon::testbed {

// What one instance needs to talk to others, on the robot list of the current program folder,
// with its broadcasts recorded.
struct TInstanceWorld {
    TInstanceWorld(const std::string& ownRobot, int32_t processID)
        : layout(robots), passParameters(layout),
          messenger(&bus, robots, passParameters, ownRobot, processID) {}

    TRobotList robots;
    TDataLayout layout;
    TPassParameters passParameters;
    TRecordingBus bus;
    TInstanceMessenger messenger;
};

} // namespace quillon::testbed
