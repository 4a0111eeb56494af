#pragma once

#include "AppPaths.h"
#include "QuillonCtl.h"

#include <chrono>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace quillon::testbed {

// What one run of the command-line tool said and returned.
struct Outcome {
    int exitCode;
    std::string out;
    std::string err;
};

// Runs the tool in this process, on the installation tree the program folder points at.
inline Outcome runCtl(const std::vector<std::string>& arguments) {
    std::ostringstream out;
    std::ostringstream err;
    TQuillonCtl ctl(out, err);
    const int code = ctl.run(arguments);
    return {code, out.str(), err.str()};
}

// An output stream another thread may read while the tool writes it.
class SharedOutput : public std::stringbuf {
public:
    std::string text() {
        const std::lock_guard<std::recursive_mutex> lock(mutex_);
        return str();
    }

protected:
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        const std::lock_guard<std::recursive_mutex> lock(mutex_);
        return std::stringbuf::xsputn(s, n);
    }
    int_type overflow(int_type c) override {
        const std::lock_guard<std::recursive_mutex> lock(mutex_);
        return std::stringbuf::overflow(c);
    }

private:
    // Recursive: the buffer's own xsputn calls overflow.
    std::recursive_mutex mutex_;
};

inline bool waitForText(SharedOutput& output, const std::string& text, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (output.text().find(text) == std::string::npos) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

#ifdef QUILLON_BIN_DIR
// While it lives, the tool runs on the build's own installation tree.
class InstalledTree {
public:
    InstalledTree() { setExePathOverrideForTests(QUILLON_BIN_DIR); }
    ~InstalledTree() { setExePathOverrideForTests({}); }
};
#endif

} // namespace quillon::testbed
