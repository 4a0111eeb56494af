/*
 * Checks that a script document's blocks can play, raising EScriptStructureError at the first
 * fault found. check walks every non-special block and tests its fields against the bounds in
 * TScriptStructure and its four links against the blocks they name. A counter shared across all
 * blocks lets only one block hang below the start. Unless the script loops, a second pass walks
 * south from each block and refuses any chain that runs longer than the block count.
 */
#include "ScriptStructure.h"

#include "FileHelpers.h"
#include "ScriptDocument.h"
#include "TextHelpers.h"

namespace quillon {

namespace {

// Each refusal carries the block's identifier, so the error points at the block where the fault
// was found.
[[noreturn]] void refuse(const TCommandBlock& block, const std::string& reason) {
    throw EScriptStructureError(block.blockID, reason);
}

// The range is -1 through maximum: for a wait time, -1 and 3'600'000 pass but -2 and 3'600'001
// fail.
bool inBounds(int32_t value, int32_t maximum) {
    return value >= -1 && value <= maximum;
}

void checkFields(const TCommandBlock& block) {
    const std::string& id = block.blockID;
    if (id.empty() || hasControlCharacters(id)) {
        refuse(block, "A block has no usable identifier.");
    }
    if (!inBounds(block.modifiedWaitTime, TScriptStructure::kMaximumWaitMs)) {
        refuse(block, "The wait time of the block " + id + " is out of range.");
    }
    // All four place values share one bound, so a width of 40'000 fails just as a left of 40'000
    // would.
    for (const int32_t value : {block.left, block.top, block.width, block.height}) {
        if (!inBounds(value, TScriptStructure::kMaximumCoordinate)) {
            refuse(block, "The place of the block " + id + " on the work area is out of range.");
        }
    }
    if (!block.triggerScript.empty() && !isPlainScriptName(block.triggerScript)) {
        refuse(block, "The block " + id + " names a trigger script that is not a plain script file name.");
    }
}

// Every link names a block of the script that links back; only the first block may name the start.
void checkLinks(const TScriptDocument& document, const TCommandBlock& block, int& blocksBelowStart) {
    // Pointers to members pair each link with the one that must point back, so one loop checks all
    // four directions.
    struct Direction {
        std::string TCommandBlock::*link;
        std::string TCommandBlock::*back;
    };
    static const Direction directions[] = {{&TCommandBlock::northLink, &TCommandBlock::southLink},
                                           {&TCommandBlock::southLink, &TCommandBlock::northLink},
                                           {&TCommandBlock::eastLink, &TCommandBlock::westLink},
                                           {&TCommandBlock::westLink, &TCommandBlock::eastLink}};
    for (const Direction& direction : directions) {
        const std::string& link = block.*direction.link;
        if (link.empty()) {
            continue;
        }
        // Only a north link naming the start is counted rather than looked up. A south, east or
        // west link naming the start falls through to the lookup, where the special start block is
        // refused.
        if (direction.link == &TCommandBlock::northLink && sameText(link, TScriptDocument::kStartBlockID)) {
            if (++blocksBelowStart > 1) {
                refuse(block, "More than one block hangs below the start block.");
            }
            continue;
        }
        const TCommandBlock* other = document.findByIDOrNil(link);
        if (other == nullptr || other->isSpecial) {
            refuse(block,
                   "The block " + block.blockID + " is linked to " + link + ", which is not in the file.");
        }
        // For example, when A's east link names B, B's west link must name A, compared with
        // sameText.
        if (!sameText(other->*direction.back, block.blockID)) {
            refuse(block,
                   "The links between the blocks " + block.blockID + " and " + link + " do not match.");
        }
    }
}

} // namespace

void TScriptStructure::check(const TScriptDocument& document, bool loop) {
    int blocksBelowStart = 0;
    // blocksBelowStart lives across the whole loop, so two blocks each naming the start as north
    // fail at the second one.
    for (int i = 0; i < document.count(); ++i) {
        const TCommandBlock& block = document.getCommandBlockByIndex(i);
        if (!block.isSpecial) {
            checkFields(block);
            checkLinks(document, block, blocksBelowStart);
        }
    }
    if (loop) {
        return;
    }
    // With links that match both ways a chain can still close on itself: walking south from any block
    // must end within as many steps as there are blocks.
    for (int i = 0; i < document.count(); ++i) {
        const TCommandBlock& top = document.getCommandBlockByIndex(i);
        const TCommandBlock* block = &top;
        // The walk stops at a block with no south link or at a name not found. For three blocks A
        // to B to C and back to A, starting at A the steps run 0 to 4, and 4 > 3 refuses.
        for (int steps = 0; block != nullptr && !block->southLink.empty(); ++steps) {
            if (steps > document.count()) {
                refuse(top, "The blocks below " + top.blockID + " form a loop.");
            }
            block = document.findByIDOrNil(block->southLink);
        }
    }
}

} // namespace quillon
