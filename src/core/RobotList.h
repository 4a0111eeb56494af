#pragma once

#include "TextHelpers.h"

#include <cstdint>
#include <string>
#include <vector>

namespace quillon {

struct TRobot {
    std::string robotName;
    int32_t robotID = 0;
    // The robot's program memory has a 3-second wait step that script transfers use for waits.
    bool hasProgramWait = false;
    bool secondFlag = false;
};

// Every robot model the program knows, in file order, from the codes folder's robot list.
class TRobotList {
public:
    // Loads robotCodesPath() + "ROBOT-LIST.TXT" at once.
    TRobotList();
    // Loads the given list file; for tools and tests.
    explicit TRobotList(const std::string& listFileName);

    void loadRobotList();

    int indexOfRobotName(const std::string& name) const;
    int indexOfRobotID(int32_t id) const;
    TRobot getRobotByName(const std::string& name) const;
    TRobot getRobotByID(int32_t id) const;
    bool validRobotName(const std::string& name) const;
    int32_t robotNameToID(const std::string& name) const;
    std::string robotIDToName(int32_t id) const;
    TDynamicStringArray getRobotNames() const;
    const std::vector<TRobot>& robots() const { return robots_; }
    const std::string& listFileName() const { return listFileName_; }
    // Why the current robot a settings file names cannot be the current robot; empty when it can.
    std::string currentRobotProblem(const std::string& name, const std::string& settingsFile) const;
    // "NONE" (or nothing) as the current robot: none was chosen yet.
    static bool noRobotChosen(const std::string& name);

private:
    std::string listFileName_;
    std::vector<TRobot> robots_;
};

} // namespace quillon
