#pragma once

#include "QuillonError.h"
#include "WorkerExceptions.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace quillon {

// An exception that ends a worker's loop without being shown to the user.
class EAbort : public EQuillonError {
public:
    using EQuillonError::EQuillonError;
};

// A thread that repeats one short step of work until it is told to terminate. A step that raises
// ends the loop for good after the failure has been reported. The thread is owned by the object:
// the derived class's destructor must call stopAndJoin() before its own members go away.
class TThreadExtended {
public:
    TThreadExtended();
    virtual ~TThreadExtended();
    TThreadExtended(const TThreadExtended&) = delete;
    TThreadExtended& operator=(const TThreadExtended&) = delete;

    void start();
    // Asks the loop to end, wakes it and waits for it.
    void stopAndJoin();
    bool finished() const { return finished_.load(); }
    bool terminated() const { return terminated_.load(); }

protected:
    // One step of work.
    virtual void DoExecute() = 0;
    virtual void HandleException(const std::exception& error);
    // The thread's name as the system shows it (at most 15 characters; all ours start "qln-").
    virtual const char* threadName() const { return "qln-worker"; }

    // Waits on wake_ with the lock held until pred() or termination, at most `period`.
    template <class Predicate>
    void waitFor(std::unique_lock<std::mutex>& lock, std::chrono::milliseconds period, Predicate pred) {
        wake_.wait_for(lock, period, [&] { return terminated_.load() || pred(); });
    }

    // Guards the derived class's request fields; wake_ signals a change of them.
    std::mutex lock_;
    std::condition_variable wake_;

private:
    void Execute();

    std::thread thread_;
    std::atomic<bool> terminated_{false};
    std::atomic<bool> finished_{false};
};

} // namespace quillon
