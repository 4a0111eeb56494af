/*
 * Starts a program with fork and execve and feeds its standard output and error through two pipes.
 * One reader thread per pipe splits the stream into lines and adds them to a single list, guarded
 * by mutex_. waitForLine sleeps on changed_, which is signalled after each new line. wait polls
 * for the exit and kills the program at the deadline. The destructor calls wait, then joins the
 * readers; they finish only when both pipes reach end of file.
 */
#include "ChildProcess.h"

#include <csignal>
#include <cstdlib>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace quillon::testbed {

// arguments[0] must be a path, since execve does not search PATH. extraEnvironment entries follow
// the inherited ones.
ChildProcess::ChildProcess(const std::vector<std::string>& arguments,
                           const std::vector<std::string>& extraEnvironment) {
    int out[2];
    int err[2];
    if (::pipe(out) != 0 || ::pipe(err) != 0) {
        throw std::runtime_error("pipe failed");
    }
    // Everything the child needs is built before the fork: after it only exec-safe calls remain.
    std::vector<char*> argv;
    for (const std::string& argument : arguments) {
        // These pointers point into the callers' strings, which outlive the execve in the child.
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        envp.push_back(*entry);
    }
    for (const std::string& entry : extraEnvironment) {
        envp.push_back(const_cast<char*>(entry.c_str()));
    }
    envp.push_back(nullptr);
    pid_ = ::fork();
    // Child: redirect both streams into the pipes and exec. _exit(127) on exec failure stops the
    // copy of the test from running on or running exit handlers.
    if (pid_ == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::dup2(err[1], STDERR_FILENO);
        ::close(out[0]);
        ::close(err[0]);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    // The parent closed its write ends just above, so each reader sees end of file once the
    // child's copies close. Otherwise read would block for ever and the destructor's join would
    // hang.
    readers_.emplace_back([this, fd = out[0]] { collect(fd); });
    readers_.emplace_back([this, fd = err[0]] { collect(fd); });
}

ChildProcess::~ChildProcess() {
    // Joining is only safe after the process has ended or been killed, because the readers stop
    // only at end of file.
    wait(std::chrono::seconds(5));
    for (std::thread& reader : readers_) {
        reader.join();
    }
}

// Text after the last '\n' is kept until more arrives and is dropped at end of file. For example,
// reads "ab\ncd" then "e\n" give "ab" and then "cde". A '\r' stays in the line.
void ChildProcess::collect(int fd) {
    std::string pending;
    char buffer[1024];
    ssize_t got = 0;
    while ((got = ::read(fd, buffer, sizeof buffer)) > 0) {
        pending.append(buffer, static_cast<size_t>(got));
        size_t end = 0;
        while ((end = pending.find('\n')) != std::string::npos) {
            {
                const std::lock_guard lock(mutex_);
                lines_.push_back(pending.substr(0, end));
            }
            changed_.notify_all();
            pending.erase(0, end + 1);
        }
    }
    ::close(fd);
}

std::string ChildProcess::waitForLine(const std::regex& pattern, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    std::string found;
    // Every wake rescans the whole list, so a line that arrived before the call is found too. The
    // first match in arrival order is returned, even if an earlier call already returned it. An
    // empty matching line looks the same as a time-out.
    changed_.wait_for(lock, timeout, [&] {
        for (const std::string& line : lines_) {
            if (std::regex_search(line, pattern)) {
                found = line;
                return true;
            }
        }
        return false;
    });
    return found;
}

std::vector<std::string> ChildProcess::lines() const {
    const std::lock_guard lock(mutex_);
    return lines_;
}

void ChildProcess::signal(int signalNumber) {
    // After the process has been reaped its pid may be reused, so it is no longer signalled.
    if (!exited_) {
        ::kill(pid_, signalNumber);
    }
}

int ChildProcess::wait(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!exited_) {
        int status = 0;
        // WNOHANG lets the loop check the deadline between polls, which are 10 ms apart.
        const pid_t result = ::waitpid(pid_, &status, WNOHANG);
        if (result == pid_) {
            exited_ = true;
            // A signal death is reported shell style: SIGTERM (15) gives 143.
            exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            break;
        }
        // At the deadline the process is killed, and reaped with a blocking waitpid so no zombie
        // is left; the result is -1.
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
            exited_ = true;
            exitCode_ = -1;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return exitCode_;
}

} // namespace quillon::testbed
