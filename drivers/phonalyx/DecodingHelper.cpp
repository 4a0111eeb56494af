/*
 * The constructor starts the helper thread, which waits on changed_ until a job is posted or
 * stopping is set. run() posts a pointer to helperPart, runs ownPart on the calling thread, and
 * then waits until serve() clears job_. The destructor sets stopping_ and joins the thread.
 */
#include "DecodingHelper.h"

namespace quillon::phonalyx {

TDecodingHelper::TDecodingHelper() : thread_([this] { serve(); }) {}

TDecodingHelper::~TDecodingHelper() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

// Only a pointer to helperPart is stored; it stays valid because run() does not return until
// serve() has cleared job_.
void TDecodingHelper::run(const std::function<void()>& helperPart, const std::function<void()>& ownPart) {
    {
        const std::lock_guard lock(mutex_);
        job_ = &helperPart;
    }
    changed_.notify_all();
    std::exception_ptr ownFailure;
    try {
        ownPart();
    } catch (...) {
        ownFailure = std::current_exception();
    }
    std::unique_lock lock(mutex_);
    // The wait happens even when ownPart threw, so helperPart never runs after the caller's
    // function object is gone.
    changed_.wait(lock, [this] { return job_ == nullptr; });
    if (ownFailure) {
        std::rethrow_exception(ownFailure);
    }
    // serve() overwrites failure_ after every job, so an earlier job's exception is not thrown
    // again after a job that succeeded.
    if (failure_) {
        std::rethrow_exception(failure_);
    }
}

void TDecodingHelper::serve() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return job_ != nullptr || stopping_; });
        if (stopping_) {
            return;
        }
        const std::function<void()>* job = job_;
        // The mutex is released while the job runs, so the caller can take it once ownPart ends
        // and wait for the job to finish.
        lock.unlock();
        std::exception_ptr failure;
        try {
            (*job)();
        } catch (...) {
            failure = std::current_exception();
        }
        lock.lock();
        failure_ = failure;
        job_ = nullptr;
        changed_.notify_all();
    }
}

} // namespace quillon::phonalyx
