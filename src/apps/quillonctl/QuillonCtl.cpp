#include "QuillonCtl.h"

#include "AppPaths.h"
#include "CodeTable.h"
#include "Conversions.h"
#include "DataLayout.h"
#include "FactoryDataCheck.h"
#include "FileHelpers.h"
#include "IniFile.h"
#include "QuillonError.h"
#include "RobosapienCommands.h"
#include "RobotList.h"
#include "SharedConstants.h"

#include <cstdio>
#include <iomanip>
#include <memory>
#include <ostream>

namespace quillon {

namespace {

const char* const kUsage =
    "Usage: quillonctl COMMAND [OPTIONS]\n"
    "\n"
    "Commands:\n"
    "  robots                     list the robots of the installed robot list (name and identifier)\n"
    "  commands [--robot NAME]    list a robot's command groups and commands with their codes\n"
    "                             (default: the current robot of quillon.ini)\n"
    "  check                      verify the factory data of every robot; exit code 0 when all are clean\n"
    "  --help                     show this text\n";

// "$8E" for a robot code in the LEGO table, or the table's own text ("none", "?").
std::string displayCode(const TCodeTable* table, const std::string& command) {
    const std::string* code = table ? table->findCode(command) : nullptr;
    if (code == nullptr) {
        return "?";
    }
    try {
        char hex[16];
        std::snprintf(hex, sizeof hex, "$%X", static_cast<unsigned>(strToInt(*code)));
        return hex;
    } catch (const EConvertError&) {
        return *code;
    }
}

} // namespace

TQuillonCtl::TQuillonCtl(std::ostream& out, std::ostream& err) : out_(out), err_(err) {}

int TQuillonCtl::run(const std::vector<std::string>& arguments) {
    if (arguments.empty()) {
        return usageError("no command given");
    }
    const std::string& command = arguments.front();
    const std::vector<std::string> rest(arguments.begin() + 1, arguments.end());
    try {
        if (command == "--help" || command == "-h" || command == "help") {
            return printHelp();
        }
        if (command == "robots") {
            return listRobots(rest);
        }
        if (command == "commands") {
            return listCommands(rest);
        }
        if (command == "check") {
            return checkFactoryData(rest);
        }
        return usageError("unknown command: " + command);
    } catch (const EQuillonError& error) {
        err_ << "quillonctl: " << ReplaceString(error.what(), CRLF, "\n  ") << "\n";
        return 1;
    }
}

bool TQuillonCtl::parseOptions(const std::vector<std::string>& arguments,
                               const std::vector<std::string>& allowed,
                               std::map<std::string, std::string>& options) {
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& name = arguments[i];
        if (!inArray(name, allowed)) {
            usageError("unexpected argument: " + name);
            return false;
        }
        if (i + 1 >= arguments.size()) {
            usageError(name + " needs a value");
            return false;
        }
        options[name] = arguments[++i];
    }
    return true;
}

std::string TQuillonCtl::chooseRobot(const TRobotList& robots,
                                     const std::map<std::string, std::string>& options) {
    const auto given = options.find("--robot");
    const std::string robot = given != options.end()
                                  ? given->second
                                  : TIniFile(IniFileName("quillon"))
                                        .readString(SECTION_MAIN_CONFIGURATION, KEY_CURRENT_ROBOT, "NONE");
    const int index = robots.indexOfRobotName(robot);
    if (index < 0 || robots.robots()[static_cast<size_t>(index)].robotID == ROBOT_ID_ALL) {
        throw EQuillonError(given != options.end()
                                ? "unknown robot: " + robot
                                : "no current robot is chosen; name one with --robot NAME");
    }
    return robots.robots()[static_cast<size_t>(index)].robotName;
}

int TQuillonCtl::usageError(const std::string& problem) {
    err_ << "quillonctl: " << problem << "\n\n" << kUsage;
    return 2;
}

int TQuillonCtl::printHelp() {
    out_ << kUsage;
    return 0;
}

int TQuillonCtl::listRobots(const std::vector<std::string>& arguments) {
    if (!arguments.empty()) {
        return usageError("robots takes no arguments");
    }
    const TRobotList robots;
    for (const TRobot& robot : robots.robots()) {
        out_ << std::left << std::setw(24) << robot.robotName << robot.robotID << "\n";
    }
    return 0;
}

int TQuillonCtl::listCommands(const std::vector<std::string>& arguments) {
    std::map<std::string, std::string> options;
    if (!parseOptions(arguments, {"--robot"}, options)) {
        return 2;
    }
    const TRobotList robots;
    const std::string robot = chooseRobot(robots, options);
    const TDataLayout layout(robots);
    // The user's working copy is what the program plays; before the first start only the factory copy exists.
    std::string codesFile = layout.robotDataPath(robot) + layout.robotNameToCodesFilename(robot);
    if (!fileExists(codesFile)) {
        codesFile = robotCodesPath() + layout.robotNameToCodesFilename(robot);
    }
    const TRobosapienCommands commands(robot, codesFile);
    std::unique_ptr<TCodeTable> codes;
    const std::string tableFile = robotCodesPath() + robot + "-lego-serial.txt";
    if (fileExists(tableFile)) {
        codes = std::make_unique<TCodeTable>(robotCodesPath(), tableFile);
    }

    out_ << robot << " (" << codesFile << ")\n";
    for (int g = 0; g < commands.getCommandGroupCount(); ++g) {
        const TCommandGroupDetails& group = commands.getCommandGroupDetailsByIndex(g);
        out_ << "\n"
             << group.groupName << ": " << group.groupTitle << " [" << implode(group.columnHeaders, " | ")
             << "]\n";
        for (const TCommandDetails* command : commands.getCommandsInGroup(group.groupName)) {
            out_ << "  " << std::left << std::setw(26) << command->commandName << std::setw(7)
                 << displayCode(codes.get(), command->commandName) << std::right << std::setw(6)
                 << command->defaultWaitTime << " ms  " << std::left << std::setw(18) << command->commandTitle
                 << implode(command->voiceRecoPhrases, " | ");
            if (command->specialUsageLabel != LABEL_NONE) {
                out_ << "  <" << command->specialUsageLabel << ">";
            }
            out_ << "\n";
        }
    }
    return 0;
}

int TQuillonCtl::checkFactoryData(const std::vector<std::string>& arguments) {
    if (!arguments.empty()) {
        return usageError("check takes no arguments");
    }
    const TRobotList robots;
    TFactoryDataCheck check(robots, out_);
    return check.run() ? 0 : 1;
}

} // namespace quillon
