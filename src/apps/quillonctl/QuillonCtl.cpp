/*
 * Implements the quillonctl command line. run() picks a handler by the first argument, and each
 * handler parses the rest with parseOptions into flags, option values and positional arguments.
 * The robot comes from --robot or from quillon.ini. The handlers then either work directly on the
 * robot's files (robots, commands, check, send, encode, recognise) or hand a session to a headless
 * runner (play, listen). Usage problems end with 2, an EQuillonError with its message and 1, and a
 * headless run with whatever code that run returns.
 */
#include "QuillonCtl.h"

#include "AppPaths.h"
#include "CodeTable.h"
#include "Conversions.h"
#include "DataLayout.h"
#include "FactoryDataCheck.h"
#include "FileHelpers.h"
#include "HeadlessListener.h"
#include "HeadlessSession.h"
#include "InfraredDevice.h"
#include "IniFile.h"
#include "LegoSampleEncoder.h"
#include "ProntoCode.h"
#include "PulseCode.h"
#include "QuillonError.h"
#include "QuillonSession.h"
#include "RecoThread.h"
#include "RobosapienCommands.h"
#include "RobotList.h"
#include "ScriptPlayer.h"
#include "SharedConstants.h"
#include "TransmitObject.h"
#include "UirtDriverLibrary.h"
#include "VirtualRobotPrinter.h"
#include "VoiceCommandToScript.h"
#include "VoiceVocabulary.h"
#include "WaveStuff.h"

#include <QTimer>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iomanip>
#include <memory>
#include <ostream>

namespace quillon {

namespace {

// How often play prints what the virtual robot received.
constexpr int kPrintPeriodMs = 20;
// How recognise ends an utterance: the voice control window's silence intervals.
constexpr int kSilenceMs = 300;
// Passed with kSilenceMs to each file's recognition in recognise().
constexpr int kFailsafeMs = 600;

// Printed in full by --help and after every usage error.
const char* const kUsage =
    "Usage: quillonctl COMMAND [OPTIONS]\n"
    "\n"
    "Commands:\n"
    "  robots                     list the robots of the installed robot list (name and identifier)\n"
    "  commands [--robot NAME]    list a robot's command groups and commands with their codes\n"
    "                             (default: the current robot of quillon.ini)\n"
    "  check                      verify the factory data of every robot; exit code 0 when all are clean\n"
    "  send COMMAND [--robot NAME] [-NOUSB] [--device virtual]\n"
    "                             find the infrared transmitter as Quillon does and send the command\n"
    "                             (-NOUSB skips the USB-UIRT); exit code 1 when there is no transmitter.\n"
    "                             --device virtual sends to the virtual robot, which prints each command\n"
    "                             it decodes with its time\n"
    "  encode COMMAND [--robot NAME] --device uirt|lego|lirc\n"
    "                             print the command's code and its pulse and space durations\n"
    "  play SCRIPT.rsm [--robot NAME] [--loop] [-NOUSB] [--device virtual]\n"
    "                             play a script through the transmitter, logging each block, and take part\n"
    "                             in other instances' broadcasts; Ctrl+C stops playing and stops the robot.\n"
    "                             --device virtual plays it on the virtual robot, which prints each command\n"
    "                             it decodes with its time\n"
    "  listen [--robot NAME] [--device NAME] [-NOUSB]\n"
    "                             voice control without a window: listen on the microphone (the one the\n"
    "                             Preferences chose, else the default input; or the input device with that\n"
    "                             description), act on each phrase\n"
    "                             and print it; \"terminate\" or Ctrl+C stops the robot and ends it\n"
    "  recognise FILE.wav... [--robot NAME]\n"
    "                             print each wave file's name, a tab and the phrase the speech engine\n"
    "                             hears in it (nothing when it rejects the sound)\n"
    "  gesture classify TRACE.csv... [--robot NAME]\n"
    "                             print each gesture trace's name, a tab, the gesture the robot's patterns\n"
    "                             take it for, a tab and that gesture's activation\n"
    "  gesture record NAME [--robot NAME] [--output FILE.csv]\n"
    "                             record one gesture with the Wii remote while B is held, as a trace in the\n"
    "                             robot's data folder (gestures/NAME/), and say what the patterns take it "
    "for\n"
    "  wii [--reports N]          list the Wii remotes and show the remote's live data (buttons, "
    "accelerometer,\n"
    "                             Nunchuk) until Ctrl+C or N reports\n"
    "  wii --play [--robot NAME] [-NOUSB] [--device virtual]\n"
    "                             drive the robot with the Wii remote as the WiiMote window's Play tab does\n"
    "                             (buttons, the shifted layer, gestures), printing each event and command;\n"
    "                             Ctrl+C stops the robot\n"
    "  --help                     show this text\n";

// "$8E" for a robot code in the LEGO table, or the table's own text ("none", "?").
std::string displayCode(const TCodeTable* table, const std::string& command) {
    // A missing table and a missing entry both show as "?", so robots without a LEGO serial table
    // get "?" in every row.
    const std::string* code = table ? table->findCode(command) : nullptr;
    if (code == nullptr) {
        return "?";
    }
    try {
        char hex[16];
        // Numeric codes print in hex after a "$", so 142 gives "$8E"; when strToInt throws
        // EConvertError, the entry is text and is printed as it stands.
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
        // An empty argument list is a usage error with exit code 2.
        return usageError("no command given");
    }
    const std::string& command = arguments.front();
    const std::vector<std::string> rest(arguments.begin() + 1, arguments.end());
    try {
        // Three spellings reach the help text, and none of them checks the remaining arguments.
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
        if (command == "send") {
            return sendCommand(rest);
        }
        if (command == "encode") {
            return encodeCommand(rest);
        }
        if (command == "play") {
            return playScript(rest);
        }
        if (command == "listen") {
            return listen(rest);
        }
        // Both spellings run the same handler.
        if (command == "recognise" || command == "recognize") {
            return recognise(rest);
        }
        if (command == "gesture") {
            return gesture(rest);
        }
        if (command == "wii") {
            return wii(rest);
        }
        return usageError("unknown command: " + inputExcerpt(command));
    } catch (const EQuillonError& error) {
        err_ << "quillonctl: " << ReplaceString(error.what(), CRLF, "\n  ") << "\n";
        return 1;
    }
}

bool TQuillonCtl::parseOptions(const std::vector<std::string>& arguments, size_t positionalCount,
                               const std::vector<std::string>& valueOptions,
                               const std::vector<std::string>& flagOptions, Options& options) {
    // Flags are checked before value options, so a name in both lists counts as a flag.
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (findStringInStringArray(argument, flagOptions, false) >= 0) {
            options.flags.push_back(argument);
        } else if (inArray(argument, valueOptions)) {
            if (i + 1 >= arguments.size()) {
                usageError(argument + " needs a value");
                return false;
            }
            // The value is consumed by advancing i, so "--robot Sam x" stores Sam and goes on at
            // x; a repeated option keeps its last value.
            options.values[argument] = arguments[++i];
        } else if (StartsWith(argument, "-", true) || options.positional.size() >= positionalCount) {
            usageError("unexpected argument: " + argument);
            return false;
        } else {
            options.positional.push_back(argument);
        }
    }
    // kOneOrMore needs at least one positional argument, and any other count has to match exactly;
    // for example, send without a command name fails here.
    if (positionalCount == kOneOrMore ? options.positional.empty()
                                      : options.positional.size() != positionalCount) {
        usageError("missing argument");
        return false;
    }
    return true;
}

std::string TQuillonCtl::chooseRobot(const TRobotList& robots, const Options& options) {
    const auto given = options.values.find("--robot");
    const bool named = given != options.values.end();
    const TIniFile settings(IniFileName("quillon"));
    // The ini file only has to be readable when --robot is absent.
    if (const std::string reason = settings.unreadableReason(); !named && !reason.empty()) {
        throw EFileError("the current robot is not known: " + reason);
    }
    // Without the key, the name "NONE" goes to the robot list's check below.
    const std::string robot =
        named ? given->second : settings.readString(SECTION_MAIN_CONFIGURATION, KEY_CURRENT_ROBOT, "NONE");
    if (const std::string problem = robots.currentRobotProblem(robot, settings.fileName());
        !problem.empty()) {
        // A robot given by name is reported as unknown; one from the ini file gets the list's own
        // reason plus a hint to use --robot.
        throw EQuillonError(named ? "unknown robot: " + inputExcerpt(robot)
                                  : problem + "; name one with --robot NAME");
    }
    // Returns the name as the robot list stores it.
    return robots.getRobotByName(robot).robotName;
}

std::string TQuillonCtl::commandsFile(const TRobotList& robots, const std::string& robot) {
    const TDataLayout layout(robots);
    const std::string working = layout.robotDataPath(robot) + layout.robotNameToCodesFilename(robot);
    // The copy in the robot's data folder wins when it exists; otherwise the installed codes
    // folder's file of the same name is used.
    return fileExists(working) ? working : robotCodesPath() + layout.robotNameToCodesFilename(robot);
}

int TQuillonCtl::usageError(const std::string& problem) {
    err_ << "quillonctl: " << problem << "\n\n" << kUsage;
    // parseOptions and transmitterOption ignore this return and make their callers return 2
    // themselves.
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
        // Names are left-aligned in a 24-character column before the identifier.
        out_ << std::left << std::setw(24) << robot.robotName << robot.robotID << "\n";
    }
    return 0;
}

int TQuillonCtl::listCommands(const std::vector<std::string>& arguments) {
    Options options;
    if (!parseOptions(arguments, 0, {"--robot"}, {}, options)) {
        return 2;
    }
    const TRobotList robots;
    const std::string robot = chooseRobot(robots, options);
    const std::string codesFile = commandsFile(robots, robot);
    const TRobosapienCommands commands(robot, codesFile);
    std::unique_ptr<TCodeTable> codes;
    // The LEGO serial table is optional; without it every code column shows "?".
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
            // Fixed widths give one row per command: name, code, wait time in ms, title, then the
            // voice phrases joined by " | ".
            out_ << "  " << std::left << std::setw(26) << command->commandName << std::setw(7)
                 << displayCode(codes.get(), command->commandName) << std::right << std::setw(6)
                 << command->defaultWaitTime << " ms  " << std::left << std::setw(18) << command->commandTitle
                 << implode(command->voiceRecoPhrases, " | ");
            // The special usage label is appended only when it differs from LABEL_NONE.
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
    // The check writes its own report to out_; the exit code only says whether every robot passed.
    return check.run() ? 0 : 1;
}

} // namespace quillon

namespace quillon {

int TQuillonCtl::sendCommand(const std::vector<std::string>& arguments) {
    Options options;
    if (!parseOptions(arguments, 1, {"--robot", "--device"}, {"-NOUSB"}, options)) {
        return 2;
    }
    // Real transmitters are searched unless --device virtual switches to the virtual robot.
    TDeviceChoice devices = TDeviceChoice::realOnly;
    if (!transmitterOption(options, devices)) {
        return 2;
    }
    const TRobotList robots;
    const std::string robot = chooseRobot(robots, options);
    const TRobosapienCommands commands(robot, commandsFile(robots, robot));
    const std::string& name = options.positional.front();
    // Checked before any transmitter is searched, so an unknown command ends with 1 through
    // run()'s handler without opening a device.
    if (commands.findCommandByName(name) == nullptr) {
        throw EQuillonError(robot + " has no command named " + inputExcerpt(name));
    }
    TUirtDriverLibrary uirtLibrary;
    const TDeviceDetection detection = TInfraredDevice::initDevice(
        robot, options.flags, uirtLibrary, TInfraredDevice::choiceFromSettings(devices));
    // No transmitter is exit code 1, with the detection's own message printed after the hint.
    if (!detection.device) {
        err_ << "quillonctl: no infrared transmitter was found: connect a USB-UIRT, a LEGO serial tower or a "
                "Linux infrared transmitter (/dev/lircN).\n"
             << ReplaceString(detection.message, CRLF, "\n") << "\n";
        return 1;
    }
    TTransmitObject transmit(detection.device.get(), commands);
    out_ << "Sending " << commands.getCommandByName(name).commandName << " through "
         << detection.device->deviceID() << "\n";
    std::unique_ptr<TVirtualRobotPrinter> printer;
    // Only the virtual robot device gets a printer, which prints each command it decodes.
    if (auto* robotOnScreen = dynamic_cast<TVirtualRobotDevice*>(detection.device.get())) {
        printer = std::make_unique<TVirtualRobotPrinter>(*robotOnScreen, out_);
    }
    transmit.sendCommandToRobotByName(name, 0);
    // Waits up to 15 seconds for the send to finish; a timeout throws, and run() turns it into
    // exit code 1.
    if (!detection.device->waitUntilIdle(std::chrono::seconds(15))) {
        throw EQuillonError("the transmitter did not finish sending in time");
    }
    // The printer goes once the device is idle, before a recorded failure is thrown.
    printer.reset();
    if (const std::string failure = detection.device->lastFailure(); !failure.empty()) {
        throw EQuillonError(failure);
    }
    return 0;
}

int TQuillonCtl::encodeCommand(const std::vector<std::string>& arguments) {
    Options options;
    if (!parseOptions(arguments, 1, {"--robot", "--device"}, {}, options)) {
        return 2;
    }
    const auto device = options.values.find("--device");
    // encode requires one of the three table kinds; a missing or other value is a usage error.
    if (device == options.values.end() ||
        (device->second != "uirt" && device->second != "lego" && device->second != "lirc")) {
        return usageError("encode needs --device uirt, --device lego or --device lirc");
    }
    const TRobotList robots;
    const std::string robot = chooseRobot(robots, options);
    const bool uirt = device->second == "uirt";
    const bool lirc = device->second == "lirc";
    // The table's file name joins robot and kind, so robot X with --device lego reads
    // "X-lego-serial.txt" from the codes folder.
    const std::string tableID = uirt ? "uirt" : lirc ? "lirc" : "lego-serial";
    const TCodeTable table(robotCodesPath(), robotCodesPath() + robot + "-" + tableID + ".txt");
    const std::string& name = options.positional.front();
    const std::string* code = table.findCode(name);
    if (code == nullptr) {
        throw EQuillonError(robot + " has no code table entry for " + inputExcerpt(name));
    }
    out_ << "Code: " << *code << "\n";
    // An entry equal to LABEL_NONE is a command that transmits nothing, so no durations follow.
    if (sameText(*code, LABEL_NONE)) {
        out_ << "The command sends nothing.\n";
        return 0;
    }
    std::vector<double> durations;
    if (uirt) {
        const TProntoCode pronto = parseProntoCode(*code);
        out_ << "Carrier: " << std::lround(pronto.carrierHz()) << " Hz\n";
        // The repeat part of the Pronto code is used when it has one, else the once part.
        durations = prontoMicroseconds(pronto, pronto.repeat.empty() ? pronto.once : pronto.repeat);
    } else if (lirc) {
        const TPulseCode pulses = parsePulseCode(*code);
        out_ << "Carrier: " << pulses.carrierHz << " Hz\nGap between frames: " << pulses.gapMs << " ms\n";
        durations.assign(pulses.durations.begin(), pulses.durations.end());
    } else {
        TLegoSampleEncoder encoder;
        encoder.sapienSend(static_cast<uint32_t>(strToInt(*code)));
        const std::vector<uint8_t> bytes = encoder.bytes();
        out_ << "Serial bytes at 115200 baud: " << bytes.size() << "\n";
        durations = TLegoSampleEncoder::waveformMicroseconds(bytes);
    }
    out_ << "Durations (microseconds, + pulse, - space):";
    // Durations alternate starting with a pulse, so even indices print "+" and odd ones "-";
    // {9000, 4500, 560} prints " +9000 -4500 +560".
    for (size_t i = 0; i < durations.size(); ++i) {
        out_ << (i % 2 == 0 ? " +" : " -") << std::lround(durations[i]);
    }
    out_ << "\n";
    return 0;
}

} // namespace quillon

namespace quillon {

bool TQuillonCtl::transmitterOption(const Options& options, TDeviceChoice& devices) {
    const auto device = options.values.find("--device");
    // Without --device the caller's default stays as it is.
    if (device == options.values.end()) {
        return true;
    }
    // Only "virtual" is accepted here; any other value is a usage error and the caller returns 2.
    if (device->second != "virtual") {
        usageError("--device takes virtual here, not " + device->second);
        return false;
    }
    devices = TDeviceChoice::virtualRobot;
    return true;
}

int TQuillonCtl::withSession(const Options& options, TDeviceChoice devices,
                             const std::function<int(TQuillonSession&)>& run) {
    TDynamicStringArray deviceArguments;
    // Only -NOUSB reaches device detection; --loop and other flags stay with the handler.
    for (const std::string& flag : options.flags) {
        if (sameText(flag, "-NOUSB")) {
            deviceArguments.push_back(flag);
        }
    }
    // chooseRobot runs inside runHeadlessSession, after the core application exists, and its
    // EQuillonError still reaches run().
    return runHeadlessSession([&](const TRobotList& robots) { return chooseRobot(robots, options); },
                              deviceArguments, devices, out_, err_, run);
}

int TQuillonCtl::playScript(const std::vector<std::string>& arguments) {
    Options options;
    if (!parseOptions(arguments, 1, {"--robot", "--device"}, {"-NOUSB", "--loop"}, options)) {
        return 2;
    }
    TDeviceChoice devices = TDeviceChoice::realOnly;
    if (!transmitterOption(options, devices)) {
        return 2;
    }
    // --loop is read from the flags; the script file is the single positional argument.
    const bool loop = findStringInStringArray("--loop", options.flags, false) >= 0;
    return withSession(options, devices, [&](TQuillonSession& session) {
        TScriptPlayer player(session, out_, err_, loop);
        player.loadScript(options.positional.front());
        // The timer is held until player.run() returns, and is destroyed with the lambda, which
        // stops the printing.
        const auto printing = printVirtualRobot(session);
        return player.run();
    });
}

std::unique_ptr<QTimer> TQuillonCtl::printVirtualRobot(TQuillonSession& session) {
    TVirtualRobotDevice* robotOnScreen = session.virtualRobot();
    // With a real transmitter there is no virtual robot, and nothing is printed.
    if (robotOnScreen == nullptr) {
        return nullptr;
    }
    auto printing = std::make_unique<QTimer>();
    // The timer's lambda holds the printer, so it lives as long as the connection, which ends when
    // the timer is deleted.
    auto printer = std::make_shared<TVirtualRobotPrinter>(*robotOnScreen, out_);
    QObject::connect(printing.get(), &QTimer::timeout, [printer] { printer->flush(); });
    printing->start(kPrintPeriodMs);
    return printing;
}

int TQuillonCtl::listen(const std::vector<std::string>& arguments) {
    Options options;
    if (!parseOptions(arguments, 0, {"--robot", "--device"}, {"-NOUSB"}, options)) {
        return 2;
    }
    const auto device = options.values.find("--device");
    // An empty name is passed on when --device is absent.
    const std::string deviceName = device != options.values.end() ? device->second : std::string();
    // listen always searches real transmitters; --device here names a microphone, not a
    // transmitter.
    return withSession(options, TDeviceChoice::realOnly, [&](TQuillonSession& session) {
        THeadlessListener listener(session, out_, err_, deviceName);
        return listener.run();
    });
}

int TQuillonCtl::recognise(const std::vector<std::string>& arguments) {
    Options options;
    if (!parseOptions(arguments, kOneOrMore, {"--robot"}, {}, options)) {
        return 2;
    }
    const TRobotList robots;
    const std::string robot = chooseRobot(robots, options);
    const TRobosapienCommands commands(robot, commandsFile(robots, robot));
    TVoiceCommandToScript scripts;
    const std::string scriptsTable = TDataLayout(robots).buildScriptFilespec(robot, "voice-to-script.txt");
    if (fileExists(scriptsTable)) {
        scripts.LoadFromFile(scriptsTable);
    }
    TRecoThread thread(false);
    // The engine gets up to 60 seconds to start; otherwise the command ends with 1 and the
    // thread's failure text.
    if (!thread.waitForReady(std::chrono::seconds(60))) {
        throw EQuillonError("(quillonctl recognise) The speech engine could not be started: " +
                            thread.failure());
    }
    // The context is set once from the robot's commands and voice scripts and serves every file.
    thread.getSetContext_SyncCall().doSetContext_ext(
        speechFolder() + "phonalyx-ctx", TVoiceVocabulary(commands, scripts).contextPhrases(false, {}));
    // The process ID in the name keeps concurrent runs from writing the same temporary file.
    const std::string rawFile =
        GetAppTempFolder() + "quillonctl-recognise-" + std::to_string(::getpid()) + ".raw";
    // Gone however the run ends, a file that cannot be read included.
    const std::unique_ptr<const std::string, void (*)(const std::string*)> removeRawFile(
        &rawFile, [](const std::string* path) {
            // Removal errors are ignored, including a file that was never written.
            std::error_code ignored;
            std::filesystem::remove(*path, ignored);
        });
    for (const std::string& file : options.positional) {
        TWaveFile wave;
        std::string problem;
        // The first unreadable file ends the run with 1; lines for earlier files are already
        // printed.
        if (!wave.LoadWaveFile(file, problem)) {
            throw EQuillonError("(quillonctl recognise) " + file + ": " + problem);
        }
        TDynamicSmallIntArray samples;
        for (const double value : wave.samplesAsDoubles()) {
            // 8-bit samples are multiplied by 256 before the cast, while other depths are cast as
            // they are.
            samples.push_back(static_cast<int16_t>(wave.bitsPerSample() == 8 ? value * 256 : value));
        }
        const TDynamicCharArray bytes = samplesToBytes(
            resample(samples, static_cast<int>(wave.samplesPerSecond()), TRecoThread::kSampleRate));
        // Each wave file overwrites the same raw file before it is recognised.
        StringToFile(std::string(bytes.begin(), bytes.end()), rawFile);
        std::string text;
        thread.getRecoFromFile_SyncCall().doRecoFromFile_ext(rawFile, kSilenceMs, kFailsafeMs, text);
        // A rejected sound prints the file name and a tab with nothing after it.
        out_ << file << "\t" << TVoiceVocabulary::phraseOfResult(text) << "\n" << std::flush;
    }
    return 0;
}

} // namespace quillon
