#include "QuillonCtl.h"

#include "QuillonError.h"
#include "RobotList.h"

#include <iomanip>
#include <ostream>

namespace quillon {

namespace {

const char* const kUsage =
    "Usage: quillonctl COMMAND [OPTIONS]\n"
    "\n"
    "Commands:\n"
    "  robots        list the robots of the installed robot list (name and identifier)\n"
    "  --help        show this text\n";

} // namespace

TQuillonCtl::TQuillonCtl(std::ostream& out, std::ostream& err) : out_(out), err_(err) {}

int TQuillonCtl::run(const std::vector<std::string>& arguments) {
    if (arguments.empty()) {
        return usageError("no command given");
    }
    const std::string& command = arguments.front();
    const std::vector<std::string> options(arguments.begin() + 1, arguments.end());
    try {
        if (command == "--help" || command == "-h" || command == "help") {
            return printHelp();
        }
        if (command == "robots") {
            return listRobots(options);
        }
        return usageError("unknown command: " + command);
    } catch (const EQuillonError& error) {
        err_ << "quillonctl: " << error.what() << "\n";
        return 1;
    }
}

int TQuillonCtl::usageError(const std::string& problem) {
    err_ << "quillonctl: " << problem << "\n\n" << kUsage;
    return 2;
}

int TQuillonCtl::printHelp() {
    out_ << kUsage;
    return 0;
}

int TQuillonCtl::listRobots(const std::vector<std::string>& options) {
    if (!options.empty()) {
        return usageError("robots takes no arguments");
    }
    const TRobotList robots;
    for (const TRobot& robot : robots.robots()) {
        out_ << std::left << std::setw(24) << robot.robotName << robot.robotID << "\n";
    }
    return 0;
}

} // namespace quillon
