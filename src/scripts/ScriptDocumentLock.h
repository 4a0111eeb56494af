#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace quillon {

// Guards the script document between the workshop (which replaces scripts), the playback engine
// (which walks them) and program transfer. Not re-entrant: a holder that asks again times out.
class TScriptDocumentLock {
public:
    static constexpr std::chrono::seconds kTimeout{5};

    // Raises the time-out error when the lock is not free within five seconds.
    void acquire();
    void release();

private:
    std::mutex mutex_;
    std::condition_variable released_;
    bool locked_ = false; // guarded by mutex_
};

// Holds the lock for a scope.
class TScriptDocumentLockGuard {
public:
    explicit TScriptDocumentLockGuard(TScriptDocumentLock& lock) : lock_(lock) { lock_.acquire(); }
    ~TScriptDocumentLockGuard() { lock_.release(); }
    TScriptDocumentLockGuard(const TScriptDocumentLockGuard&) = delete;
    TScriptDocumentLockGuard& operator=(const TScriptDocumentLockGuard&) = delete;

private:
    TScriptDocumentLock& lock_;
};

} // namespace quillon
