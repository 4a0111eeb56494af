#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace quillon {

// The command-line tool: parses its arguments and runs one subcommand on the installed tree.
class TQuillonCtl {
public:
    TQuillonCtl(std::ostream& out, std::ostream& err);

    // Exit code: 0 success, 1 the subcommand failed, 2 bad usage.
    int run(const std::vector<std::string>& arguments);

private:
    int usageError(const std::string& problem);
    int printHelp();
    int listRobots(const std::vector<std::string>& options);

    std::ostream& out_;
    std::ostream& err_;
};

} // namespace quillon
