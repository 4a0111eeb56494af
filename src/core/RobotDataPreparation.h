#pragma once

#include <string>

namespace quillon {

class TDataLayout;

// The robot's working copies that the program loads for the rest of the run.
struct TRobotWorkingFiles {
    std::string codesFile;
    std::string wiiMapFile;
    std::string gestureListFile;
};

// Makes sure the robot's data folder, script folders and working copies of the factory files
// exist, copying them from the codes folder the first time the robot is used; never overwrites.
TRobotWorkingFiles prepareRobotData(const TDataLayout& layout, const std::string& robot);

} // namespace quillon
