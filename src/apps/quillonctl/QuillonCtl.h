#pragma once

#include <iosfwd>
#include <map>
#include <string>
#include <vector>

namespace quillon {

class TRobotList;

// The command-line tool: parses its arguments and runs one subcommand on the installed tree.
class TQuillonCtl {
public:
    TQuillonCtl(std::ostream& out, std::ostream& err);

    // Exit code: 0 success, 1 the subcommand failed, 2 bad usage.
    int run(const std::vector<std::string>& arguments);

private:
    // "--name value" options; false (after a usage message) for anything not in `allowed`.
    bool parseOptions(const std::vector<std::string>& arguments, const std::vector<std::string>& allowed,
                      std::map<std::string, std::string>& options);
    // The robot named by --robot, else the current robot of quillon.ini; raises when neither is known.
    std::string chooseRobot(const TRobotList& robots, const std::map<std::string, std::string>& options);

    int usageError(const std::string& problem);
    int printHelp();
    int listRobots(const std::vector<std::string>& arguments);
    int listCommands(const std::vector<std::string>& arguments);
    int checkFactoryData(const std::vector<std::string>& arguments);

    std::ostream& out_;
    std::ostream& err_;
};

} // namespace quillon
