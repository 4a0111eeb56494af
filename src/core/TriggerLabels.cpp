/*
 * Trigger labels are recognised by their prefix ignoring case, reduced to a robot name and
 * resolved through TRobotList.
 */
#include "TriggerLabels.h"

#include "QuillonError.h"
#include "RobotList.h"
#include "SharedConstants.h"
#include "TextHelpers.h"

namespace quillon {

bool isTriggerRobotCommand(const std::string& label) {
    return StartsWith(label, LABEL_TRIGGER_PREFIX, false);
}

std::string specialUsageLabelToRobotName(const std::string& label) {
    if (!isTriggerRobotCommand(label)) {
        // The label goes through inputExcerpt, so the message shows it cut and escaped.
        throw EQuillonError("(specialUsageLabelToRobotName) Not a trigger command:" + inputExcerpt(label) +
                            ".");
    }
    // ReplaceString removes every occurrence of the prefix ignoring case, so "TRIGGER_Bob" gives
    // "Bob".
    return ReplaceString(label, LABEL_TRIGGER_PREFIX, "");
}

int32_t specialUsageLabelToRobotID(const TRobotList& robots, const std::string& label) {
    if (!isTriggerRobotCommand(label)) {
        throw EQuillonError("(specialUsageLabelToRobotID) Not a trigger command:" + inputExcerpt(label) +
                            ".");
    }
    return robots.robotNameToID(specialUsageLabelToRobotName(label));
}

bool robotIDAndNameMatch(const TRobotList& robots, int32_t id, const std::string& robotName) {
    // ROBOT_ID_ALL matches any name before the name is looked up.
    return id == ROBOT_ID_ALL || id == robots.robotNameToID(robotName);
}

} // namespace quillon
