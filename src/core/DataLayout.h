#pragma once

#include <string>

namespace quillon {

class TRobotList;

// Builds every per-robot path and file name of the installation tree. Each operation first checks
// the robot name against the robot list and raises for an unknown one. Names are accepted in any
// letter case and written in the list's own spelling, so one robot always maps to one folder.
class TDataLayout {
public:
    explicit TDataLayout(const TRobotList& robotList);

    // program folder + "data/" + robot + "/"
    std::string robotDataPath(const std::string& robot) const;
    // robotDataPath + "script_files/"
    std::string robotScriptsPath(const std::string& robot) const;
    std::string robotNameToCodesFilename(const std::string& robot) const;
    std::string robotNameToWiiMapFilename(const std::string& robot) const;
    std::string robotNameToGestureListFilename(const std::string& robot) const;
    std::string robotNameToWiiMotePatternsFilename(const std::string& robot) const;
    std::string robotNameToVideoHelpMapFilename(const std::string& robot) const;
    // robotScriptsPath + the user's script folder + "/" + fileName
    std::string buildScriptFilespec(const std::string& robot, const std::string& fileName) const;
    // robotScriptsPath + the user's script folder + "/"
    std::string userScriptsPath(const std::string& robot) const;
    // robotScriptsPath + "downloaded/": the only folder scripts from the script bank are written to.
    std::string downloadedScriptsPath(const std::string& robot) const;

    const std::string& userScriptsFolder() const { return userScriptsFolder_; }
    const TRobotList& robotList() const { return robotList_; }

private:
    std::string checkedName(const std::string& robot, const char* operation) const;

    const TRobotList& robotList_;
    std::string userScriptsFolder_;
};

} // namespace quillon
