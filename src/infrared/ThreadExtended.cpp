#include "ThreadExtended.h"

#include "Trace.h"

namespace quillon {

namespace {

// Guards the installed handler, which workers read while the program may replace it.
std::mutex handlerMutex;
TWorkerExceptionHandler workerExceptionHandler;

} // namespace

void setWorkerExceptionHandler(TWorkerExceptionHandler handler) {
    const std::lock_guard lock(handlerMutex);
    workerExceptionHandler = std::move(handler);
}

void reportWorkerException(const std::string& message) {
    TWorkerExceptionHandler handler;
    {
        const std::lock_guard lock(handlerMutex);
        handler = workerExceptionHandler;
    }
    if (handler) {
        handler(message);
    } else {
        trace("threads", "unhandled worker error: " + message);
    }
}

TThreadExtended::TThreadExtended() = default;

TThreadExtended::~TThreadExtended() {
    stopAndJoin();
}

void TThreadExtended::start() {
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
