#pragma once

#include "ColorTable.h"
#include "TextHelpers.h"

#include <cstdint>
#include <string>
#include <vector>

namespace quillon {

// One group of commands: a picker window of up to four columns, a voice control tab and a picture.
class TCommandGroupDetails {
public:
    std::string groupName;
    std::string groupTitle;
    int32_t numberOfColumns = -1;
    TDynamicStringArray columnHeaders;
    TColor groupColor = clSilver;
    // Caption of the group's tabs and text on its workshop button; empty when it has no voice tab.
    std::string voiceControlTabTitle;
    std::string bitmapFileName;
    std::string groupVoiceRecoPhrase;
    // Counted while the database loads; not part of the text form.
    std::vector<int32_t> columnCommandCounts;
    int32_t maxColumnCommandCount = 0;

    // The eight fields joined by ", ", the colour by its name.
    std::string toString() const;
};

} // namespace quillon
