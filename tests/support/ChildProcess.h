#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <regex>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

namespace quillon::testbed {

// A program started by a test, with its standard output and error collected line by line.
class ChildProcess {
public:
    ChildProcess(const std::vector<std::string>& arguments,
                 const std::vector<std::string>& extraEnvironment = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return pid_; }
    // Waits until a line of either stream matches; the line, or empty on time-out.
    std::string waitForLine(const std::regex& pattern, std::chrono::milliseconds timeout);
    std::vector<std::string> lines() const;
    void signal(int signalNumber);
    // The exit code, or -1 when the process did not end in time (it is then killed).
    int wait(std::chrono::milliseconds timeout);

private:
    void collect(int fd);

    pid_t pid_ = -1;
    int exitCode_ = -1;
    bool exited_ = false;
    std::vector<std::thread> readers_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> lines_;
};

} // namespace quillon::testbed
