/*
 * Runs a derived class's DoExecute step repeatedly on a thread the object owns. start() begins it,
 * and stopAndJoin(), also called by the destructor, ends it through the terminated_ flag that the
 * loop shares.
 */
#include "ThreadExtended.h"

#include <pthread.h>

namespace quillon {

TThreadExtended::TThreadExtended() = default;

TThreadExtended::~TThreadExtended() {
    stopAndJoin();
}

void TThreadExtended::start() {
    // One thread per object, and none once stopAndJoin has set terminated_, so a stopped worker is
    // not restarted.
    if (!thread_.joinable() && !terminated_) {
        thread_ = std::thread([this] { Execute(); });
    }
}

void TThreadExtended::stopAndJoin() {
    {
        const std::lock_guard lock(lock_);
        terminated_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) {
        thread_.join();
    }
    finished_ = true;
}

void TThreadExtended::Execute() {
    ::pthread_setname_np(::pthread_self(), threadName());
    try {
        while (!terminated_) {
            DoExecute();
        }
    } catch (const std::exception& error) {
        HandleException(error);
    }
    finished_ = true;
}

void TThreadExtended::HandleException(const std::exception& error) {
    if (dynamic_cast<const EAbort*>(&error) == nullptr) {
        reportWorkerException(error.what());
    }
}

} // namespace quillon
