#pragma once

#include <functional>
#include <string>

namespace quillon {

// Where a worker thread's failure goes. The program installs a handler that shows the message on
// the main thread; without one the message goes to the trace. Any thread.
using TWorkerExceptionHandler = std::function<void(const std::string& message)>;
void setWorkerExceptionHandler(TWorkerExceptionHandler handler);
void reportWorkerException(const std::string& message);

} // namespace quillon
