/*
 * Holds one script block and converts it to and from a line of comma-separated fields. Saving
 * writes twelve fields, with the trigger script last; loading accepts eleven or twelve, so lines
 * without a trigger script still load. Equals and Clone work on the same subset of fields, leaving
 * links and the trigger script out.
 */
#include "CommandBlock.h"

#include "Conversions.h"
#include "QuillonError.h"

namespace quillon {

TCommandBlock::TCommandBlock(const std::string& key, const std::string& value)
    : commandName(key + "=" + value), blockID(kSettingsID) {}

std::string TCommandBlock::saveToString() const {
    // Field order: identifier, command, left, top, width, height, four links, wait time, trigger
    // script.
    return implode({blockID, commandName, SStr(left), SStr(top), SStr(width), SStr(height), northLink,
                    southLink, eastLink, westLink, SStr(modifiedWaitTime), triggerScript},
                   ", ");
}

void TCommandBlock::loadFromString(const std::string& s) {
    // A comma inside a field would add a field and make the count check fail.
    const TDynamicStringArray fields = Split(s, ',', true);
    if (fields.size() != 11 && fields.size() != 12) {
        // The exception text carries an excerpt of the rejected line.
        throw EQuillonError("(TfrmMain.LoadFromString) invalid number of fields in the load string: " +
                            std::string(CRLF) + " --> " + inputExcerpt(s));
    }
    blockID = fields[0];
    commandName = fields[1];
    left = iMyVal(fields[2]);
    top = iMyVal(fields[3]);
    width = iMyVal(fields[4]);
    height = iMyVal(fields[5]);
    northLink = fields[6];
    southLink = fields[7];
    eastLink = fields[8];
    westLink = fields[9];
    modifiedWaitTime = iMyVal(fields[10]);
    // An eleven-field line clears any trigger script the block had.
    triggerScript = fields.size() == 12 ? fields[11] : std::string();
}

bool TCommandBlock::Equals(const TObjectContained& other) const {
    // A block of another type is never equal.
    const auto* block = dynamic_cast<const TCommandBlock*>(&other);
    return block != nullptr && modifiedWaitTime == block->modifiedWaitTime &&
           commandName == block->commandName && blockID == block->blockID && isSpecial == block->isSpecial &&
           left == block->left && top == block->top && width == block->width && height == block->height &&
           caption == block->caption;
}

std::unique_ptr<TObjectContained> TCommandBlock::Clone() const {
    auto copy = std::make_unique<TCommandBlock>();
    copy->modifiedWaitTime = modifiedWaitTime;
    copy->commandName = commandName;
    copy->blockID = blockID;
    copy->isSpecial = isSpecial;
    copy->left = left;
    copy->top = top;
    copy->width = width;
    copy->height = height;
    copy->caption = caption;
    return copy;
}

void TCommandBlock::removeUs(const std::string& id) {
    // Each of the four links is checked on its own, so several may be cleared at once.
    for (std::string* link : {&northLink, &southLink, &eastLink, &westLink}) {
        if (*link == id) {
            link->clear();
        }
    }
}

} // namespace quillon
