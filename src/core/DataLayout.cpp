/*
 * Turns a robot name into the folders and file names kept for that robot under the user data
 * directory. Each public method goes through checkedName, which raises for a name missing from the
 * robot list and otherwise returns the list's own spelling, so every path is built from that
 * spelling rather than the caller's. The path methods stack on one another: the data path, then
 * the scripts folder, then the user or downloaded scripts folder. The robot list is held by
 * reference and must outlive the layout.
 */
#include "DataLayout.h"

#include "AppPaths.h"
#include "QuillonError.h"
#include "RobotList.h"
#include "SharedConstants.h"

namespace quillon {

TDataLayout::TDataLayout(const TRobotList& robotList)
    : robotList_(robotList), userScriptsFolder_(DEFAULT_USER_SCRIPTS_FOLDER) {}

std::string TDataLayout::checkedName(const std::string& robot, const char* operation) const {
    // A negative index means the name is not in the list. The operation name goes into the message
    // so the error tells which lookup failed.
    const int index = robotList_.indexOfRobotName(robot);
    if (index < 0) {
        throw EQuillonError("(" + std::string(operation) + ") Invalid robot name: " + inputExcerpt(robot) +
                            ".");
    }
    return robotList_.robots()[static_cast<size_t>(index)].robotName;
}

std::string TDataLayout::robotDataPath(const std::string& robot) const {
    // The robot segment ends with "/" so that file names and script folders can be appended
    // directly.
    return userDataDirectory() + DATA_FOLDER + checkedName(robot, "robotDataPath") + "/";
}

std::string TDataLayout::robotScriptsPath(const std::string& robot) const {
    return robotDataPath(robot) + SCRIPT_FILES_FOLDER;
}

std::string TDataLayout::robotNameToCodesFilename(const std::string& robot) const {
    return checkedName(robot, "robotNameToCodesFilename") + "-codes.txt";
}

std::string TDataLayout::robotNameToWiiMapFilename(const std::string& robot) const {
    return checkedName(robot, "robotNameToWiiMapFilename") + "-wiimap.txt";
}

std::string TDataLayout::robotNameToGestureListFilename(const std::string& robot) const {
    return checkedName(robot, "robotNameToGestureListFilename") + "-wiigestures.txt";
}

std::string TDataLayout::robotNameToWiiMotePatternsFilename(const std::string& robot) const {
    return checkedName(robot, "robotNameToWiiMotePatternsFilename") + "-wiimotePatterns.dat";
}

std::string TDataLayout::robotNameToVideoHelpMapFilename(const std::string& robot) const {
    return checkedName(robot, "robotNameToVideoHelpMapFilename") + "-command-to-youtube-url.txt";
}

std::string TDataLayout::buildScriptFilespec(const std::string& robot, const std::string& fileName) const {
    return userScriptsPath(robot) + fileName;
}

std::string TDataLayout::userScriptsPath(const std::string& robot) const {
    // userScriptsFolder_ keeps the value the constructor gave it, because no member here changes
    // it, and its separator is added at this point.
    return robotScriptsPath(robot) + userScriptsFolder_ + "/";
}

std::string TDataLayout::downloadedScriptsPath(const std::string& robot) const {
    return robotScriptsPath(robot) + DOWNLOADED_SCRIPTS_FOLDER + "/";
}

} // namespace quillon
