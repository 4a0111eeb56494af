#pragma once

#include <functional>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace quillon::testbed {

// Runs work(0) … work(processes - 1) in as many forked processes at once; true when every one of them
// finished without an exception. Call it before the test starts any thread.
inline bool runSideBySide(int processes, const std::function<void(int)>& work) {
    std::vector<pid_t> children;
    for (int i = 0; i < processes; ++i) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            int code = 0;
            try {
                work(i);
            } catch (...) {
                code = 1;
            }
            ::_exit(code);
        }
        children.push_back(pid);
    }
    bool allWell = true;
    for (const pid_t child : children) {
        int status = 0;
        allWell =
            ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0 && allWell;
    }
    return allWell;
}

} // namespace quillon::testbed
