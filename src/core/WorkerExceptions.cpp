#include "WorkerExceptions.h"

#include "Trace.h"

#include <mutex>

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

} // namespace quillon
