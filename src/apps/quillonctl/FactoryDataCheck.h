#pragma once

#include <iosfwd>
#include <string>

namespace quillon {

class TRobosapienCommands;
class TRobotList;

// Verifies the installed factory data of every robot: its command database loads without a bad
// line, carries every required special usage label and finds its pictures, and both transmitters'
// code tables give every command a code that encodes the same robot code.
class TFactoryDataCheck {
public:
    TFactoryDataCheck(const TRobotList& robots, std::ostream& out);

    // True when every robot is clean; each problem is printed as it is found.
    bool run();

private:
    void checkRobot(const std::string& robot);
    // The robot's example scripts load as its scripts, and their voice phrases name scripts that exist.
    // The robot's Wii map: it loads, binds only the robot's commands, and no gesture twice to a button.
    void checkWiiMap(const std::string& robot, const TRobosapienCommands& commands);
    void checkExamples(const std::string& robot, const TRobosapienCommands& commands);
    void problem(const std::string& robot, const std::string& text);

    const TRobotList& robots_;
    std::ostream& out_;
    int problems_ = 0;
};

} // namespace quillon
