/*
 * Implements a non-re-entrant lock as a flag guarded by a mutex: acquire waits on the condition
 * variable up to kTimeout for the flag to clear and then sets it, and release clears it and wakes
 * one waiter.
 */
#include "ScriptDocumentLock.h"

#include "QuillonError.h"

namespace quillon {

void TScriptDocumentLock::acquire() {
    std::unique_lock lock(mutex_);
    if (!released_.wait_for(lock, kTimeout, [this] { return !locked_; })) {
        throw EQuillonError("(TfrmScriptShop.setLockScriptDocument) Time out occurred while waiting for the "
                            "script document lock object.");
    }
    locked_ = true;
}

void TScriptDocumentLock::release() {
    {
        const std::lock_guard lock(mutex_);
        locked_ = false;
    }
    released_.notify_one();
}

} // namespace quillon
