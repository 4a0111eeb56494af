/*
 * Stores one script's command blocks in a TObjectContainer, identified by blockID, and reports
 * special blocks to the container as excluded. Blocks refer to each other only by ID strings in
 * four directions, so every link is resolved through findByIDOrNil or findByIDOrDie. The chain
 * walks follow north or south links and carry a visited set, so a cycle ends the walk instead of
 * looping. The playing chain is the one whose top block's north link names the start block.
 */
#include "ScriptDocument.h"

#include "QuillonError.h"

#include <set>

namespace quillon {

namespace {

// The cast relies on the container holding only TCommandBlock objects, which the factory and
// newCommandBlock are the code shown here creating.
const TCommandBlock& asBlock(const TObjectContained& object) {
    return static_cast<const TCommandBlock&>(object);
}

} // namespace

TScriptDocument::TScriptDocument() : TObjectContainer([] { return std::make_unique<TCommandBlock>(); }) {}

// Returns a fresh document of the same type, with the same block factory.
std::unique_ptr<TObjectContainer> TScriptDocument::createEmpty() const {
    return std::make_unique<TScriptDocument>();
}

std::string TScriptDocument::makeID(const TObjectContained& object) const {
    return asBlock(object).blockID;
}

bool TScriptDocument::excludeObject(const TObjectContained& object) const {
    return asBlock(object).isSpecial;
}

// Asks each linked neighbour to drop this block. A link that names no block in the document raises
// before the remaining links are handled.
void TScriptDocument::beforeDeletion(TObjectContained& object) {
    const TCommandBlock& block = asBlock(object);
    for (const std::string& link : {block.northLink, block.southLink, block.eastLink, block.westLink}) {
        if (!link.empty()) {
            findByIDOrDie(link, "deleteCommandBlock").removeUs(block.blockID);
        }
    }
}

TCommandBlock& TScriptDocument::newCommandBlock(const std::string& id) {
    auto block = std::make_unique<TCommandBlock>();
    block->blockID = id;
    // The reference is taken before the move, because the unique_ptr is empty afterwards.
    TCommandBlock& added = *block;
    Add(std::move(block));
    return added;
}

TCommandBlock* TScriptDocument::findByIDOrNil(const std::string& id) const {
    return static_cast<TCommandBlock*>(findByID(id));
}

// Raises with the caller's context and an excerpt of the ID, so the message shows which step
// looked up which block.
TCommandBlock& TScriptDocument::findByIDOrDie(const std::string& id, const std::string& context) const {
    TCommandBlock* block = findByIDOrNil(id);
    if (block == nullptr) {
        throw EQuillonError("(TScriptDocument.findByIDOrDie -> " + context +
                            ") Unable to find a command block with the ID: " + inputExcerpt(id) + ".");
    }
    return *block;
}

std::string TScriptDocument::getConnectionPoint(const std::string& id, int direction) const {
    // An empty ID yields an empty link without any lookup.
    if (id.empty()) {
        return {};
    }
    const TCommandBlock& block = findByIDOrDie(id, "getConnectionPoint");
    switch (direction) {
    case 0:
        return block.northLink;
    case 1:
        return block.southLink;
    case 2:
        return block.eastLink;
    case 3:
        return block.westLink;
    default:
        throw EQuillonError(
            "(TScriptDocument.getConnectionPoint) Invalid direction: " + std::to_string(direction) + ".");
    }
}

// Only these two link fields change; any blocks linked to either block before keep their links.
void TScriptDocument::attachSouthToNorth(const std::string& southID, const std::string& northID) {
    TCommandBlock& south = findByIDOrDie(southID, "attachSouthToNorth");
    TCommandBlock& north = findByIDOrDie(northID, "attachSouthToNorth");
    south.northLink = northID;
    north.southLink = southID;
}

// The result starts as the given block's own ID, raising if that block is missing. It then becomes
// the last non-special block reached. For example, endOfNorthernChain("start") stays "start",
// while for start→A→B, endOfNorthernChain(B) is A.
std::string TScriptDocument::endOfChain(const std::string& id, bool south) const {
    std::string result = findByIDOrDie(id, "returnEndOfChain").blockID;
    std::set<const TCommandBlock*> visited;
    for (const TCommandBlock* block = findByIDOrNil(id); block != nullptr && visited.insert(block).second;
         block = findByIDOrNil(south ? block->southLink : block->northLink)) {
        if (!block->isSpecial) {
            result = block->blockID;
        }
        if ((south ? block->southLink : block->northLink).empty()) {
            break;
        }
    }
    return result;
}

std::string TScriptDocument::endOfNorthernChain(const std::string& id) const {
    return endOfChain(id, false);
}

std::string TScriptDocument::endOfSouthernChain(const std::string& id) const {
    return endOfChain(id, true);
}

// Raises if the first block is missing. It collects the non-special blocks in south order and
// stops at an empty link, a missing block or a block already collected.
std::vector<TCommandBlock*> TScriptDocument::southernChainGang(const std::string& id) const {
    std::vector<TCommandBlock*> gang;
    std::set<const TCommandBlock*> visited;
    for (TCommandBlock* block = &findByIDOrDie(id, "TScriptDocument.returnChainGang");
         block != nullptr && visited.insert(block).second;
         block = block->southLink.empty() ? nullptr : findByIDOrNil(block->southLink)) {
        if (!block->isSpecial) {
            gang.push_back(block);
        }
    }
    return gang;
}

// True when the document holds no blocks or only special ones, such as a script with just its
// start block.
bool TScriptDocument::isEmptyScript() const {
    for (int i = 0; i < count(); ++i) {
        if (!getCommandBlockByIndex(i).isSpecial) {
            return false;
        }
    }
    return true;
}

TCommandBlock& TScriptDocument::getCommandBlockByIndex(int i) const {
    return *static_cast<TCommandBlock*>(getObjectByNdx(i));
}

// Matches the north link against kStartBlockID with an exact comparison; if several blocks match,
// the one with the lowest index wins.
TCommandBlock* TScriptDocument::getFirstCommandBlock() const {
    for (int i = 0; i < count(); ++i) {
        TCommandBlock& block = getCommandBlockByIndex(i);
        if (block.northLink == kStartBlockID) {
            return &block;
        }
    }
    return nullptr;
}

std::string TScriptDocument::getFirstCommandBlockName() const {
    const TCommandBlock* block = getFirstCommandBlock();
    return block == nullptr ? std::string() : block->blockID;
}

} // namespace quillon
