#pragma once

#include "VirtualRobotDevice.h"

#include <chrono>
#include <iosfwd>
#include <mutex>
#include <string>
#include <vector>

namespace quillon {

// quillonctl's view of the virtual robot: a line for each command it receives (a request's first
// frame), with the time since the printer was made. Frames arrive on the sender thread and are
// printed by flush() on the caller's, so the output is written by one thread only.
class TVirtualRobotPrinter : private TVirtualRobotListener {
public:
    TVirtualRobotPrinter(TVirtualRobotDevice& device, std::ostream& out);
    ~TVirtualRobotPrinter() override;
    TVirtualRobotPrinter(const TVirtualRobotPrinter&) = delete;
    TVirtualRobotPrinter& operator=(const TVirtualRobotPrinter&) = delete;

    // Prints the lines received so far.
    void flush();

private:
    void frameReceived(const TVirtualRobotFrame& frame) override;

    TVirtualRobotDevice& device_;
    std::ostream& out_;
    const std::chrono::steady_clock::time_point start_;
    std::mutex mutex_; // guards lines_, filled on the sender thread
    std::vector<std::string> lines_;
};

} // namespace quillon
