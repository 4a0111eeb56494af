/*
 * Checks each robot's installed factory data and prints one line per problem, prefixed with the
 * robot's name or "graphics". run() checks the shared pictures, then calls checkRobot for each
 * robot except the all-robots entry. checkRobot loads the command database and, only if it loads,
 * checks the example scripts, the Wii map and the three code tables against each other. problem()
 * both prints and counts, and that count decides run()'s result and whether a robot is reported
 * clean.
 */
#include "FactoryDataCheck.h"

#include "AppPaths.h"
#include "CodeTable.h"
#include "Conversions.h"
#include "FileHelpers.h"
#include "ProntoCode.h"
#include "PulseCode.h"
#include "RobosapienCommands.h"
#include "RobotList.h"
#include "ScriptFile.h"
#include "SharedConstants.h"
#include "VoiceCommandToScript.h"
#include "WiiMap.h"

#include <algorithm>
#include <ostream>

namespace quillon {

namespace {

// Error texts can span lines; joining them with " / " keeps each problem on a single output line.
std::string oneLine(const std::string& message) {
    return ReplaceString(message, CRLF, " / ");
}

} // namespace

TFactoryDataCheck::TFactoryDataCheck(const TRobotList& robots, std::ostream& out)
    : robots_(robots), out_(out) {}

// Every finding goes through here. problems_ only grows.
void TFactoryDataCheck::problem(const std::string& robot, const std::string& text) {
    out_ << robot << ": " << text << "\n";
    ++problems_;
}

bool TFactoryDataCheck::run() {
    for (const char* picture : {START_BUTTON_BITMAP, TRASHCAN_BITMAP}) {
        if (!fileExists(GetExePath() + GRAPHICS_FOLDER + picture)) {
            problem("graphics", std::string("missing picture ") + GetExePath() + GRAPHICS_FOLDER + picture);
        }
    }
    for (const TRobot& robot : robots_.robots()) {
        if (robot.robotID == ROBOT_ID_ALL) {
            continue;
        }
        // A robot is clean when its own checks added no problem; picture problems were counted
        // before this loop and do not affect it.
        const int before = problems_;
        checkRobot(robot.robotName);
        if (problems_ == before) {
            out_ << robot.robotName << ": clean\n";
        }
    }
    return problems_ == 0;
}

void TFactoryDataCheck::checkRobot(const std::string& robot) {
    const std::string codesFile = robotCodesPath() + robot + "-codes.txt";
    std::unique_ptr<TRobosapienCommands> commands;
    try {
        // A codes file that fails to load stops this robot's remaining checks, since each of them
        // needs the loaded commands. The file error is caught first so its file name and line
        // number are printed.
        commands = std::make_unique<TRobosapienCommands>(robot, codesFile);
    } catch (const ECommandFileError& error) {
        problem(robot,
                error.fileName + ":" + std::to_string(error.lineNumber) + ": " + oneLine(error.reason));
        return;
    } catch (const EQuillonError& error) {
        problem(robot, oneLine(error.what()));
        return;
    }
    for (const std::string& label : commands->missingSpecialUsageLabels()) {
        problem(robot, "no command carries the special usage label \"" + label + "\"");
    }
    checkExamples(robot, *commands);
    checkWiiMap(robot, *commands);

    // The LEGO table's robot code is what the other two must carry.
    const char* const kTables[] = {"lego-serial", "uirt", "lirc"};
    std::vector<std::unique_ptr<TCodeTable>> tables;
    try {
        // Order matters: index 0 is the LEGO table, 1 the USB-UIRT table read as Pronto, and 2 the
        // Linux table read as pulses. kTables[t] names the table in messages. A table that fails
        // to load ends this robot's checks.
        for (const char* table : kTables) {
            tables.push_back(std::make_unique<TCodeTable>(robotCodesPath(),
                                                          robotCodesPath() + robot + "-" + table + ".txt"));
        }
    } catch (const EQuillonError& error) {
        problem(robot, oneLine(error.what()));
        return;
    }
    for (int i = 0; i < commands->getCommandCount(); ++i) {
        const std::string& name = commands->getCommandDetailsByIndex(i).commandName;
        std::vector<const std::string*> codes;
        for (size_t t = 0; t < tables.size(); ++t) {
            codes.push_back(tables[t]->findCode(name));
            if (codes.back() == nullptr) {
                problem(robot, "command " + name + " has no entry in the " + kTables[t] + " code table");
            }
        }
        // A command missing from any table has already been reported once per table, and is
        // skipped since there is nothing to compare.
        if (std::find(codes.begin(), codes.end(), nullptr) != codes.end()) {
            continue;
        }
        const std::string& legoText = *codes[0];
        const auto none = [](const std::string* code) {
            return sameText(*code, LABEL_NONE);
        };
        // LABEL_NONE means no code, and it is accepted only when all three tables say so. For
        // example, none/none/code is reported.
        if (std::any_of(codes.begin(), codes.end(), none)) {
            if (!std::all_of(codes.begin(), codes.end(), none)) {
                problem(robot, "command " + name + " has a code in one table and none in another");
            }
            continue;
        }
        try {
            // The LEGO entry is the robot code both infrared codes must carry. An error thrown by
            // any parse in this block is reported for this command, and the loop goes on.
            const uint32_t claimed = static_cast<uint32_t>(strToInt(legoText));
            // A decode matches only when it succeeded, gave the same code and gave the bit count
            // robotCodeBitCount expects for that code. A frame with the right code but the wrong
            // length therefore still fails.
            const auto carries = [&](const std::optional<TRobotIrCode>& decoded) {
                return decoded && decoded->code == claimed && decoded->bitCount == robotCodeBitCount(claimed);
            };
            const TProntoCode pronto = parseProntoCode(*codes[1]);
            if (!carries(decodeRobotFrame(
                    prontoMicroseconds(pronto, pronto.repeat.empty() ? pronto.once : pronto.repeat)))) {
                problem(robot,
                        "command " + name + ": the USB-UIRT code does not encode robot code " + legoText);
            }
            const TPulseCode pulses = parsePulseCode(*codes[2]);
            if (!carries(decodeRobotFrame(
                    std::vector<double>(pulses.durations.begin(), pulses.durations.end())))) {
                problem(robot, "command " + name + ": the Linux infrared code does not encode robot code " +
                                   legoText);
            }
        } catch (const EQuillonError& error) {
            problem(robot, "command " + name + ": " + oneLine(error.what()));
        }
    }
}

void TFactoryDataCheck::checkWiiMap(const std::string& robot, const TRobosapienCommands& commands) {
    const std::string mapFile = robotCodesPath() + robot + "-wiimap.txt";
    // The Wii map is optional: with no map file there is nothing to check.
    if (!fileExists(mapFile)) {
        return;
    }
    try {
        const TWiiMap map(
            robot, robotCodesPath() + robot + "-wiigestures.txt", mapFile, robotCodesPath(),
            [&commands](const std::string& name) { return commands.findCommandByName(name) != nullptr; });
        for (const std::string& list : map.gestureListNames()) {
            for (const TWiiMapElement* element : map.getElementsByGestureListName(list)) {
                const auto& gesture = static_cast<const TWiiMoteGestureEvent&>(*element->event);
                // Looking the gesture up again gives the binding the map actually uses. If it
                // differs from this element's command, the same gesture and button are bound on
                // another line too, so this line is reported.
                if (map.gestureToRobotCommand(gesture.initiationButton, gesture.getEventNamesAsString()) !=
                    element->boundCommand) {
                    problem(robot, mapFile + ":" + std::to_string(element->lineNumber) + ": the gesture " +
                                       gesture.getEventNamesAsString() + " is bound twice to " +
                                       gesture.initiationButton);
                }
            }
        }
    } catch (const EWiiMapFileError& error) {
        problem(robot, error.fileName + ":" + std::to_string(error.lineNumber) + ": " +
                           oneLine(SplitOnce(error.what(), CRLF, false).first));
    } catch (const EQuillonError& error) {
        problem(robot, oneLine(error.what()));
    }
}

void TFactoryDataCheck::checkExamples(const std::string& robot, const TRobosapienCommands& commands) {
    const std::string folder = GetExePath() + EXAMPLES_FOLDER + robot + "/";
    // Each example script must load against this robot's commands. A script that fails is
    // reported, and the rest are still tried.
    for (const std::string& name : FileListAsStrings(folder + "*.rsm")) {
        try {
            TScriptFile::load(folder + name, commands);
        } catch (const EQuillonError& error) {
            problem(robot, "example script " + name + ": " + oneLine(error.what()));
        }
    }
    if (!fileExists(folder + "voice-to-script.txt")) {
        return;
    }
    try {
        TVoiceCommandToScript phrases;
        phrases.LoadFromFile(folder + "voice-to-script.txt");
        for (int i = 0; i < phrases.count(); ++i) {
            const std::string& script = phrases.getVoiceCommandScriptObjectByIndex(i).scriptFileName;
            // Script names in the phrases file are relative to the robot's examples folder.
            if (!fileExists(folder + script)) {
                problem(robot, "the example voice phrases name a missing script " + script);
            }
        }
    } catch (const EQuillonError& error) {
        problem(robot, "example voice phrases: " + oneLine(error.what()));
    }
}

} // namespace quillon
