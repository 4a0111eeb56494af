/*
 * Loads the robot list file into TRobot records in file order and answers lookups by name or ID.
 * Each data line is upper-cased and split into four fields: ID, name and two booleans. A bad line
 * raises EDataFileError naming the file and its 1-based line. The by-name and by-ID getters throw
 * when nothing matches, and the index lookups return -1 instead.
 */
#include "RobotList.h"

#include "AppPaths.h"
#include "Conversions.h"
#include "FileHelpers.h"
#include "QuillonError.h"
#include "SharedConstants.h"

namespace quillon {

// Delegates to the file constructor, so both constructors load the list at once.
TRobotList::TRobotList() : TRobotList(robotCodesPath() + ROBOT_LIST_FILENAME) {}

TRobotList::TRobotList(const std::string& listFileName) : listFileName_(listFileName) {
    loadRobotList();
}

// Entries are appended to robots_, which is not cleared first.
void TRobotList::loadRobotList() {
    if (!fileExists(listFileName_)) {
        throw EFileError("(TRobotList.loadRobotList) Robot list file does not exist: " + listFileName_);
    }
    const TDynamicStringArray lines = readTextLines(listFileName_);
    for (size_t lineIndex = 0; lineIndex < lines.size(); ++lineIndex) {
        const std::string line = trim(lines[lineIndex]);
        // Blank lines and lines starting with "//" are skipped. The line was already trimmed, so
        // indented comments are skipped too.
        if (line.empty() || StartsWith(line, "//", false)) {
            continue;
        }
        // The whole line is upper-cased before splitting, so stored robot names are upper case.
        const std::string upper = upperCase(line);
        const TDynamicStringArray fields = Split(upper, ',', false);
        if (fields.empty()) {
            // This throw sits outside the try below, so it is not turned into an EDataFileError
            // with a line number.
            throw EQuillonError("(TRobotList.loadRobotList) Robot list file is empty: " + listFileName_);
        }
        try {
            // For example, "5,RCX,TRUE" has three fields and is refused.
            if (fields.size() != 4) {
                throw EQuillonError("(TRobotList.loadRobotList) Invalid number of fields: " +
                                    inputExcerpt(upper));
            }
            TRobot robot;
            robot.robotID = strToInt(fields[0]);
            robot.robotName = fields[1];
            // The name becomes the robot's data folder and part of its file names.
            if (!isPlainFileName(robot.robotName)) {
                throw EQuillonError(
                    "(TRobotList.loadRobotList) Invalid robot name, a name may not hold \"/\", "
                    "\"\\\", \"..\" or control characters: " +
                    upper);
            }
            robot.hasProgramWait = stringToBoolean(fields[2]);
            robot.secondFlag = stringToBoolean(fields[3]);
            robots_.push_back(robot);
        } catch (const EQuillonError& error) {
            throw EDataFileError(error.what(), listFileName_, static_cast<int>(lineIndex + 1));
        }
    }
}

int TRobotList::indexOfRobotName(const std::string& name) const {
    for (size_t i = 0; i < robots_.size(); ++i) {
        // Names compare through sameText, and the first match in file order wins.
        if (sameText(robots_[i].robotName, name)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

int TRobotList::indexOfRobotID(int32_t id) const {
    for (size_t i = 0; i < robots_.size(); ++i) {
        if (robots_[i].robotID == id) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

TRobot TRobotList::getRobotByName(const std::string& name) const {
    const int index = indexOfRobotName(name);
    if (index < 0) {
        throw EQuillonError("(TRobotList.getRobotByName) There is no robot with the name: " +
                            inputExcerpt(name));
    }
    return robots_[static_cast<size_t>(index)];
}

TRobot TRobotList::getRobotByID(int32_t id) const {
    const int index = indexOfRobotID(id);
    if (index < 0) {
        throw EQuillonError("(TRobotList.getRobotByName) There is no robot with the ID: " + SStr(id));
    }
    return robots_[static_cast<size_t>(index)];
}

std::string TRobotList::currentRobotProblem(const std::string& name, const std::string& settingsFile) const {
    const int index = indexOfRobotName(name);
    // A known name counts only when its ID is not ROBOT_ID_ALL, so the pseudo robot for every
    // robot falls through to the messages below.
    if (index >= 0 && robots_[static_cast<size_t>(index)].robotID != ROBOT_ID_ALL) {
        return {};
    }
    // For example, an empty or "none" name gives "no current robot is chosen", while an unknown
    // name gets the longer message naming both files.
    if (noRobotChosen(name)) {
        return "no current robot is chosen";
    }
    return "the current robot \"" + inputExcerpt(name) + "\" that " + settingsFile +
           " names is not a robot of " + listFileName_;
}

bool TRobotList::noRobotChosen(const std::string& name) {
    // An all-blank name counts as no choice. "NONE" is compared through sameText on the untrimmed
    // name.
    return trim(name).empty() || sameText(name, "NONE");
}

bool TRobotList::validRobotName(const std::string& name) const {
    return indexOfRobotName(name) != -1;
}

int32_t TRobotList::robotNameToID(const std::string& name) const {
    // Throws through getRobotByName when the name is unknown; use validRobotName first to avoid
    // that.
    return getRobotByName(name).robotID;
}

std::string TRobotList::robotIDToName(int32_t id) const {
    // Throws through getRobotByID when the ID is unknown.
    return getRobotByID(id).robotName;
}

TDynamicStringArray TRobotList::getRobotNames() const {
    TDynamicStringArray names;
    for (const TRobot& robot : robots_) {
        names.push_back(robot.robotName);
    }
    return names;
}

} // namespace quillon
