/*
 * Builds a group's file line: the eight fields joined by ", ", the column headers joined by " | "
 * within one field.
 */
#include "CommandGroupDetails.h"

#include "Conversions.h"

namespace quillon {

std::string TCommandGroupDetails::toString() const {
    return implode({groupName, groupTitle, SStr(numberOfColumns), implode(columnHeaders, " | "),
                    TColorToLabel(groupColor), voiceControlTabTitle, bitmapFileName, groupVoiceRecoPhrase},
                   ", ");
}

} // namespace quillon
