#pragma once

#include "QuillonError.h"

#include <cstdint>
#include <string>

namespace quillon {

class TScriptDocument;

// A script whose blocks cannot play as they stand: the block the fault was found at and why, in words.
class EScriptStructureError : public EQuillonError {
public:
    EScriptStructureError(std::string blockID, std::string reason)
        : EScriptStructureError(std::move(blockID), reason, reason) {}
    EScriptStructureError(std::string blockID, std::string reason, const std::string& message)
        : EQuillonError(message), blockID(std::move(blockID)), reason(std::move(reason)) {}

    std::string blockID;
    std::string reason;
};

// What a script's blocks must be to play: identifiers, wait times and places in bounds, plain trigger
// script names, links to blocks of the script that link back, one block below the start, and chains
// that end (a chain closing on itself would play for ever, so it may only in a looping script).
class TScriptStructure {
public:
    // Bounds of a block's fields that the workshop and the engine can live with.
    static constexpr int32_t kMaximumWaitMs = 3'600'000;
    static constexpr int32_t kMaximumCoordinate = 32'767;

    // Raises EScriptStructureError at the first fault.
    static void check(const TScriptDocument& document, bool loop);
};

} // namespace quillon
