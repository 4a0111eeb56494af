/*
 * Starts a program detached through a double fork and reports whether its exec succeeded. The
 * intermediate child starts a new session, forks the program and exits at once, so waitpid returns
 * quickly and the program is never this process's child. A close-on-exec pipe carries the outcome:
 * a successful exec closes the write end with nothing sent, and a failed one writes errno.
 */
#include "DetachedProcess.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quillon {

bool startDetachedProcess(const std::string& program, const std::vector<std::string>& arguments,
                          std::string& error) {
    // Everything the child needs is made before the fork: after it only system calls are safe.
    std::vector<std::string> words{program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) {
        error = std::strerror(errno);
        return false;
    }
    const pid_t child = ::fork();
    if (child < 0) {
        error = std::strerror(errno);
        ::close(report[0]);
        ::close(report[1]);
        return false;
    }
    if (child == 0) {
        ::setsid();
        // The grandchild is the program: it is nobody's child to wait for once this one ends.
        const pid_t program = ::fork();
        if (program != 0) {
            ::_exit(program < 0 ? 1 : 0);
        }
        // Every descriptor except 0, 1, 2 and the pipe's write end is closed. The lower range is
        // skipped when the write end is itself 3.
        if (report[1] > 3) {
            ::close_range(3, static_cast<unsigned>(report[1]) - 1, 0);
        }
        ::close_range(static_cast<unsigned>(report[1]) + 1, UINT_MAX, 0);
        ::execv(argv[0], argv.data());
        const int failure = errno;
        [[maybe_unused]] const ssize_t written = ::write(report[1], &failure, sizeof failure);
        ::_exit(127);
    }
    ::close(report[1]);
    int status = 0;
    ::waitpid(child, &status, 0);
    int failure = 0;
    // The read returns only once the program has exec'd or failed, because the parent closed its
    // own write end first; zero bytes means success.
    const ssize_t got = ::read(report[0], &failure, sizeof failure);
    ::close(report[0]);
    if (got == static_cast<ssize_t>(sizeof failure)) {
        error = std::strerror(failure);
        return false;
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        error = "the program could not be started";
        return false;
    }
    return true;
}

} // namespace quillon
