#pragma once

#include "CommandBlock.h"
#include "ObjectContainer.h"

#include <string>
#include <vector>

namespace quillon {

// All blocks of one script, keyed by block identifier (letter case ignored). Chain walks follow
// the links and stop at an empty link, a link to no block, or a block already visited (a file may
// hold a cycle).
class TScriptDocument : public TObjectContainer {
public:
    static constexpr const char* kStartBlockID = "start";

    TScriptDocument();

    std::string makeID(const TObjectContained& object) const override;
    bool excludeObject(const TObjectContained& object) const override;
    // Detaches the block from its neighbours so no remaining block points at it.
    void beforeDeletion(TObjectContained& object) override;

    TCommandBlock& newCommandBlock(const std::string& id);
    TCommandBlock& findByIDOrDie(const std::string& id, const std::string& context) const;
    TCommandBlock* findByIDOrNil(const std::string& id) const;
    // 0 north, 1 south, 2 east, 3 west.
    std::string getConnectionPoint(const std::string& id, int direction) const;
    void attachSouthToNorth(const std::string& southID, const std::string& northID);
    std::string endOfNorthernChain(const std::string& id) const;
    std::string endOfSouthernChain(const std::string& id) const;
    std::vector<TCommandBlock*> southernChainGang(const std::string& id) const;
    bool isEmptyScript() const;
    TCommandBlock& getCommandBlockByIndex(int i) const;
    // The block hanging directly below the start block, or nullptr.
    TCommandBlock* getFirstCommandBlock() const;
    std::string getFirstCommandBlockName() const;

protected:
    std::unique_ptr<TObjectContainer> createEmpty() const override;

private:
    std::string endOfChain(const std::string& id, bool south) const;
};

} // namespace quillon
