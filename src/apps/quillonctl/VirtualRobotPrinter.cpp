/*
 * Turns the frames the virtual robot receives into timed text lines. frameReceived formats a line
 * on the sender thread and queues it under the mutex; flush swaps the queue out and writes it on
 * the caller's thread. The destructor unregisters first and then flushes, so lines still queued
 * are printed.
 */
#include "VirtualRobotPrinter.h"

#include <cstdio>
#include <ostream>

namespace quillon {

TVirtualRobotPrinter::TVirtualRobotPrinter(TVirtualRobotDevice& device, std::ostream& out)
    : device_(device), out_(out), start_(std::chrono::steady_clock::now()) {
    device_.addListener(this);
}

TVirtualRobotPrinter::~TVirtualRobotPrinter() {
    device_.removeListener(this);
    flush();
}

void TVirtualRobotPrinter::frameReceived(const TVirtualRobotFrame& frame) {
    // Only a request's first frame makes a line, so a request sent as three frames prints once.
    if (frame.frameIndex != 0) {
        return;
    }
    char time[32];
    // Seconds since construction in eight columns with three decimals, e.g. 1.25 s after start
    // gives "   1.250 s  ".
    std::snprintf(time, sizeof time, "%8.3f s  ", std::chrono::duration<double>(frame.time - start_).count());
    std::string line = std::string("Virtual Robot ") + time;
    if (!frame.code) {
        line += "(a signal that is no robot frame)";
    } else {
        char code[16];
        // The code in upper-case hex after a dollar sign, e.g. 255 prints as $FF.
        std::snprintf(code, sizeof code, "$%X", static_cast<unsigned>(frame.code->code));
        line +=
            (frame.commandName.empty() ? std::string("(no command)") : frame.commandName) + " (" + code + ")";
    }
    // Formatting stays outside the lock, so the sender thread holds it only for the push.
    const std::lock_guard lock(mutex_);
    lines_.push_back(line);
}

void TVirtualRobotPrinter::flush() {
    std::vector<std::string> lines;
    {
        const std::lock_guard lock(mutex_);
        // The swap happens under the lock and the writing outside it, so the stream is never
        // written while the sender thread waits.
        lines.swap(lines_);
    }
    for (const std::string& line : lines) {
        out_ << line << "\n";
    }
    out_ << std::flush;
}

} // namespace quillon
