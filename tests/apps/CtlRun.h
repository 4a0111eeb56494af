#pragma once

#include "QuillonCtl.h"

#include <sstream>
#include <string>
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

} // namespace quillon::testbed
