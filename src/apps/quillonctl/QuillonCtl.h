#pragma once

#include "InfraredDevice.h"

#include <cstddef>
#include <functional>
#include <iosfwd>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QTimer;

namespace quillon {

class TQuillonSession;
class TRobotList;

// The command-line tool: parses its arguments and runs one subcommand on the installed tree.
class TQuillonCtl {
public:
    TQuillonCtl(std::ostream& out, std::ostream& err);

    // Exit code: 0 success, 1 the subcommand failed, 2 bad usage.
    int run(const std::vector<std::string>& arguments);

private:
    // A command that takes any number of positional arguments, but at least one.
    static constexpr size_t kOneOrMore = static_cast<size_t>(-1);

    struct Options {
        std::vector<std::string> positional;
        std::map<std::string, std::string> values; // "--name value"
        std::vector<std::string> flags;            // "-NOUSB"
    };
    // False (after a usage message) for an option not allowed or a wrong number of positional arguments.
    bool parseOptions(const std::vector<std::string>& arguments, size_t positionalCount,
                      const std::vector<std::string>& valueOptions,
                      const std::vector<std::string>& flagOptions, Options& options);
    // The robot named by --robot, else the current robot of quillon.ini; raises when neither is known.
    std::string chooseRobot(const TRobotList& robots, const Options& options);
    // The robot's working copy of its command database, or the factory copy before the first start.
    std::string commandsFile(const TRobotList& robots, const std::string& robot);

    int usageError(const std::string& problem);
    int printHelp();
    int listRobots(const std::vector<std::string>& arguments);
    int listCommands(const std::vector<std::string>& arguments);
    int checkFactoryData(const std::vector<std::string>& arguments);
    int sendCommand(const std::vector<std::string>& arguments);
    int encodeCommand(const std::vector<std::string>& arguments);
    int playScript(const std::vector<std::string>& arguments);
    int listen(const std::vector<std::string>& arguments);
    int recognise(const std::vector<std::string>& arguments);
    int gesture(const std::vector<std::string>& arguments);
    int classifyGestures(const std::vector<std::string>& arguments);
    int recordGesture(const std::vector<std::string>& arguments);
    int wii(const std::vector<std::string>& arguments);
    int playWithRemote(const Options& options);
    // The robot's working copy of its gesture patterns, or the factory copy before the first start.
    std::string gesturePatternsFile(const TRobotList& robots, const std::string& robot);
    // Runs a command on a session of the chosen robot, with its transmitter and the instance bus.
    int withSession(const Options& options, TDeviceChoice devices,
                    const std::function<int(TQuillonSession&)>& run);
    // "--device virtual" chooses the virtual robot; false (after a usage message) for another value.
    bool transmitterOption(const Options& options, TDeviceChoice& devices);
    // While the result lives, a line for each command the session's virtual robot receives; null
    // when the transmitter is a real one.
    std::unique_ptr<QTimer> printVirtualRobot(TQuillonSession& session);

    std::ostream& out_;
    std::ostream& err_;
};

} // namespace quillon
