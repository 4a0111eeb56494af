/*
 * Drives the quillonctl command-line tool end to end and checks its exit codes, standard output
 * and error text. runCtl runs it on a TempTree set up by each test, and runInstalled starts the
 * built program as a child process on the factory tree installed beside it. Tests write small
 * one-robot installations with writeToyInstallation and then change single files between calls.
 * The exit code contract checked throughout is 0 for success, 1 for a failure the tool reports,
 * and 2 for a usage error.
 */
#include "ChildProcess.h"
#include "CtlRun.h"
#include "TempTree.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <sys/wait.h>

using namespace quillon;
using namespace quillon::testbed;
using namespace std::chrono_literals;

namespace fs = std::filesystem;

namespace {

// Runs the built program on the factory tree installed beside it.
Outcome runInstalled(const std::string& arguments) {
    // Standard error goes to /dev/null, so only stdout comes back through the pipe and the
    // returned error text is left empty.
    const std::string command = std::string(QUILLONCTL_PATH) + " " + arguments + " 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    std::string out;
    std::array<char, 4096> buffer{};
    size_t n = 0;
    // Reads in 4096-byte chunks until fread returns 0, so output of any length is collected whole
    // before the process is closed.
    while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) {
        out.append(buffer.data(), n);
    }
    const int status = pclose(pipe);
    // pclose returns a wait status rather than the exit code, so WEXITSTATUS extracts the code
    // that the tests compare against 0, 1 or 2.
    return {WEXITSTATUS(status), out, {}};
}

// A one-robot installation: the robot TOY with the given command database.
void writeToyInstallation(const TempTree& tree, const std::string& commands) {
    // Lists the robots ROBOT_ID_ALL and TOY, writes a picture file, and writes TOY's command
    // database from the caller's text.
    tree.write("codes/ROBOT-LIST.TXT", "1,ROBOT_ID_ALL,false,false\n9,TOY,false,false\n");
    tree.write("graphics/g.bmp", "BM");
    tree.write("codes/TOY-codes.txt", commands);
}

} // namespace

// No arguments, an unknown command and an extra argument each give exit 2 with the usage text on
// stderr, while --help succeeds and prints the command list on stdout.
TEST(QuillonCtlTest, UsageErrorsExitWithTwo) {
    TempTree tree;
    for (const auto& arguments : std::vector<std::vector<std::string>>{{}, {"dance"}, {"robots", "extra"}}) {
        const Outcome outcome = runCtl(arguments);
        EXPECT_EQ(outcome.exitCode, 2);
        EXPECT_NE(outcome.err.find("Usage: quillonctl"), std::string::npos) << outcome.err;
    }
    const Outcome help = runCtl({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("robots"), std::string::npos);
}

// Without a list file the tool fails with exit 1. Once the list exists, each name is
// left-justified in 24 columns and followed by its number, so "ROBOT_ID_ALL" gets 12 spaces of
// padding and "TOY" gets 21.
TEST(QuillonCtlTest, RobotsListsTheInstalledListOrSaysWhyNot) {
    TempTree tree;
    Outcome missing = runCtl({"robots"});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.err.find("Robot list file does not exist"), std::string::npos) << missing.err;

    tree.write("codes/ROBOT-LIST.TXT", "1,ROBOT_ID_ALL,false,false\n9,TOY,false,false\n");
    const Outcome listed = runCtl({"robots"});
    EXPECT_EQ(listed.exitCode, 0);
    EXPECT_EQ(listed.out, "ROBOT_ID_ALL            1\nTOY                     9\n");
}

TEST(QuillonCtlTest, InstalledProgramListsTheShippedRobots) {
    const Outcome outcome = runInstalled("robots");
    EXPECT_EQ(outcome.exitCode, 0);
    for (const char* robot :
         {"ROBOT_ID_ALL", "ROBOSAPIEN_V1", "ROBOSAPIEN_V2", "ROBORAPTOR_V1", "ROBOREPTILE_V1"}) {
        EXPECT_NE(outcome.out.find(robot), std::string::npos) << robot;
    }
    // An unknown command gives exit 2 on the installed program as well.
    EXPECT_EQ(runInstalled("frobnicate").exitCode, 2);
}

TEST(QuillonCtlTest, InstalledFactoryDataIsClean) {
    const Outcome outcome = runInstalled("check");
    EXPECT_EQ(outcome.exitCode, 0) << outcome.out;
    // Only the four real robots are checked, in list order; ROBOT_ID_ALL gets no line.
    EXPECT_EQ(outcome.out,
              "ROBOSAPIEN_V1: clean\nROBOSAPIEN_V2: clean\nROBORAPTOR_V1: clean\nROBOREPTILE_V1: clean\n");
}

TEST(QuillonCtlTest, CommandsListsEveryCodeOfTheRobot) {
    // The robot name is given in lower case, so this call also checks that the --robot lookup
    // ignores case.
    const Outcome outcome = runInstalled("commands --robot robosapien_v1");
    ASSERT_EQ(outcome.exitCode, 0);
    std::ifstream source(std::string(PROJECT_SOURCE_DIR) + "/tools/ircodes/ROBOSAPIEN_V1.txt");
    // Only NAME=$HEX lines of the source code table count; other lines are skipped.
    const std::regex entry(R"(^(\w+)=(\$[0-9A-F]+)$)");
    int codes = 0;
    for (std::string line; std::getline(source, line);) {
        std::smatch match;
        if (std::regex_match(line, match, entry)) {
            // Each code must appear on an output line as two spaces, the name, padding, and the
            // same hex value. The backslash keeps the $ literal inside the regex.
            const std::regex listed("\n  " + match[1].str() + " +\\" + match[2].str() + " ");
            EXPECT_TRUE(std::regex_search(outcome.out, listed)) << line;
            ++codes;
        }
    }
    // Requiring at least 60 matches keeps the test from passing on an empty or unreadable source
    // table.
    EXPECT_GE(codes, 60);
}

// The lego-serial table gives Walk the decimal code 134, which the listing must show as $86.
// Errors cover no chosen robot, an unknown robot (exit 1), and a missing option value or an
// unknown option (exit 2).
TEST(QuillonCtlTest, CommandsTakesTheCurrentRobotOrSaysWhichIsMissing) {
    TempTree tree;
    writeToyInstallation(tree, "GROUP: Moves, Moves, 1, Walk, clLime, Moves, g.bmp, MOVES\n"
                               "ITEM: Walk, 2500, Walk, WALK, Moves, 0, true, none, 1, true\n");
    tree.write("codes/TOY-lego-serial.txt", "Walk=134\n");
    const Outcome noRobot = runCtl({"commands"});
    EXPECT_EQ(noRobot.exitCode, 1);
    EXPECT_NE(noRobot.err.find("no current robot is chosen"), std::string::npos) << noRobot.err;
    EXPECT_EQ(runCtl({"commands", "--robot", "R2D2"}).exitCode, 1);
    EXPECT_EQ(runCtl({"commands", "--robot"}).exitCode, 2);
    EXPECT_EQ(runCtl({"commands", "--colour", "red"}).exitCode, 2);

    const std::string ini = tree.configPath("quillon.ini");
    const std::string list = tree.path("codes/ROBOT-LIST.TXT");
    // The third settings text is built with an explicit length of 42 so that the NUL byte and the
    // two bytes after it are kept; a plain C string would stop at the NUL. A path-like name and
    // the ROBOT_ID_ALL entry are both rejected, and the message names both the ini file and the
    // list.
    for (const auto& [settings, error] : std::vector<std::pair<std::string, std::string>>{
             {"[MAIN_CONFIGURATION]\nCURRENT_ROBOT=../../etc\n",
              "the current robot \"../../etc\" that " + ini + " names is not a robot of " + list},
             {"[MAIN_CONFIGURATION]\nCURRENT_ROBOT=ROBOT_ID_ALL\n",
              "the current robot \"ROBOT_ID_ALL\" that " + ini + " names is not a robot of " + list},
             {std::string("[MAIN_CONFIGURATION]\nCURRENT_ROBOT=TOY\n\0\x01\x02", 42),
              "the current robot is not known: The settings file \"" + ini + "\" holds NUL bytes"}}) {
        tree.write(ini, settings);
        const Outcome outcome = runCtl({"commands"});
        EXPECT_EQ(outcome.exitCode, 1);
        EXPECT_NE(outcome.err.find(error), std::string::npos) << outcome.err;
    }

    // A lower-case robot name, and a file with a byte-order mark and CRLF line ends, must both
    // still select TOY.
    for (const char* settings : {"[MAIN_CONFIGURATION]\nCURRENT_ROBOT=toy\n",
                                 "\xEF\xBB\xBF[MAIN_CONFIGURATION]\r\nCURRENT_ROBOT=TOY\r\n"}) {
        tree.write(ini, settings);
        const Outcome listed = runCtl({"commands"});
        EXPECT_EQ(listed.exitCode, 0) << listed.err;
        EXPECT_NE(listed.out.find("  Walk                      $86"), std::string::npos) << listed.out;
    }
}

TEST(QuillonCtlTest, CheckNamesTheFileAndLineOfABadLine) {
    TempTree tree;
    writeToyInstallation(tree, "// toy\nGROUP: Moves, Moves, 1, Walk, clLime, Moves, g.bmp, MOVES\n"
                               "ITEM: Walk, 2500, Walk, WALK, Moves, 3, true, none, 1, true\n");
    const Outcome outcome = runCtl({"check"});
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_NE(outcome.out.find("TOY: " + tree.path("codes/TOY-codes.txt") +
                               ":3: (TRobosapienCommands.parseItemLine)"),
              std::string::npos)
        << outcome.out;
    EXPECT_NE(outcome.out.find("graphics: missing picture"), std::string::npos) << outcome.out;

    // The second database has no command labelled "reset" and gives Turn no lego-serial entry. The
    // USB-UIRT and LIRC tables carry codes that do not encode Walk's 142, and check must report
    // each of these.
    tree.write("codes/TOY-codes.txt", "GROUP: Moves, Moves, 1, Walk, clLime, Moves, g.bmp, MOVES\n"
                                      "ITEM: Walk, 2500, Walk, WALK, Moves, 0, true, stop, 1, true\n"
                                      "ITEM: Turn, 2500, Turn, TURN, Moves, 0, true, none, 1, true\n");
    tree.write("codes/TOY-uirt.txt",
               "Walk=0000 006A 0000 0009 0105 0082 0021 0021 0021 0021 0021 0021 0021 0021 "
               "0021 0082 0021 0082 0021 0021 0021 07A3\nTurn=none\n");
    tree.write("codes/TOY-lego-serial.txt", "Walk=142\n");
    tree.write("codes/TOY-lirc.txt", "Walk=39200 50 +6667 -833 +833\nTurn=none\n");
    const Outcome tables = runCtl({"check"});
    EXPECT_NE(tables.out.find("no command carries the special usage label \"reset\""), std::string::npos);
    EXPECT_NE(tables.out.find("command Walk: the USB-UIRT code does not encode robot code 142"),
              std::string::npos)
        << tables.out;
    EXPECT_NE(tables.out.find("command Walk: the Linux infrared code does not encode robot code 142"),
              std::string::npos)
        << tables.out;
    EXPECT_NE(tables.out.find("command Turn has no entry in the lego-serial code table"), std::string::npos);
}

// The shell applies the address-space limit and then execs the copied tool, so the exit status and
// output seen are the tool's own. "$0" takes the tool path passed after the script.
TEST(QuillonCtlTest, AFailureOutsideTheToolsOwnErrorsExitsWithOneAndSaysWhat) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's run-time cannot start in the small address space this test gives the tool";
#endif
    TempTree tree;
    tree.copyIn(QUILLONCTL_PATH, "quillonctl");
    // 128 MiB of address space: enough for the tool and a usual robot list, too little for a list
    // line of four million fields, so the memory error escapes the tool's own error handling.
    const auto listRobots = [&] {
        return std::make_unique<ChildProcess>(std::vector<std::string>{
            "/bin/sh", "-c", "ulimit -v 131072 && exec \"$0\" robots", tree.path("quillonctl")});
    };
    tree.write("codes/ROBOT-LIST.TXT", "1,ROBOT_ID_ALL,false,false\n9,TOY,false,false\n");
    auto usual = listRobots();
    // The usual list must still work under the limit, which shows that the later failure comes
    // from the list's size.
    EXPECT_NE(usual->waitForLine(std::regex("^TOY +9$"), 30s), "");
    EXPECT_EQ(usual->wait(30s), 0);

    // The TOY line grows to four million "X," fields, about 8 MB of text, and the tool must answer
    // with a single out-of-memory line and exit 1.
    std::string huge = "1,ROBOT_ID_ALL,false,false\n9,";
    for (int i = 0; i < 4'000'000; ++i) {
        huge += "X,";
    }
    tree.write("codes/ROBOT-LIST.TXT", huge + "\n");
    auto failing = listRobots();
    EXPECT_NE(failing->waitForLine(std::regex("^quillonctl: out of memory$"), 30s), "");
    EXPECT_EQ(failing->wait(30s), 1);
}

TEST(QuillonCtlTest, GestureClassifyNamesEachFactoryGesture) {
    const std::string traces = std::string(PROJECT_SOURCE_DIR) + "/tools/gestures/ROBOSAPIEN_V1/";
    std::string arguments = "gesture classify --robot ROBOSAPIEN_V1";
    std::vector<std::string> gestures;
    // Each subfolder names one gesture, and its 02.csv trace is passed in the same run.
    for (const auto& entry : fs::directory_iterator(traces)) {
        gestures.push_back(entry.path().filename().string());
        arguments += " " + traces + gestures.back() + "/02.csv";
    }
    ASSERT_GE(gestures.size(), 5u);
    const Outcome outcome = runInstalled(arguments);
    EXPECT_EQ(outcome.exitCode, 0);
    for (const std::string& gesture : gestures) {
        // Each input must give one tab-separated line with its own gesture name and a score from
        // 0.9000 up to 1.0999.
        const std::regex line(traces + gesture + "/02.csv\t" + gesture + "\t(0\\.9|1\\.0)[0-9]{3}\n");
        EXPECT_TRUE(std::regex_search(outcome.out, line)) << gesture << "\n" << outcome.out;
    }
}

TEST(QuillonCtlTest, GestureClassifySaysWhatItCannotClassify) {
    TempTree tree;
    writeToyInstallation(tree, "GROUP: Moves, Moves, 1, Walk, clLime, Moves, g.bmp, MOVES\n");
    // Two samples with equal values give the classifier no spread, so it cannot classify them.
    tree.write(tree.userPath("still.csv"), "0,128,128,154\n10,128,128,154\n");
    const Outcome noPatterns = runCtl({"gesture", "classify", tree.userPath("still.csv"), "--robot", "TOY"});
    EXPECT_EQ(noPatterns.exitCode, 1);
    EXPECT_NE(noPatterns.err.find("TOY has no gesture patterns"), std::string::npos) << noPatterns.err;
    EXPECT_EQ(runCtl({"gesture", "classify"}).exitCode, 2);
    EXPECT_EQ(runCtl({"gesture", "dance"}).exitCode, 2);

    // A patterns file appears here for the first time, as a short text header followed by NUL
    // padding. From this point the errors come from the traces rather than from a missing pattern
    // set.
    tree.write("codes/TOY-wiimotePatterns.dat", std::string("1.0, 8, 128, 6000, 1, 0").append(976, '\0'));
    tree.write(tree.userPath("bad.csv"), "0,128\n");
    const Outcome outcome = runCtl(
        {"gesture", "classify", tree.userPath("still.csv"), tree.userPath("bad.csv"), "--robot", "TOY"});
    EXPECT_EQ(outcome.exitCode, 1);
    // Neither trace gives a result, so stdout stays empty and each failure is reported on stderr
    // with its own file name.
    EXPECT_EQ(outcome.out, "");
    EXPECT_NE(outcome.err.find(tree.userPath("still.csv") +
                               ": no gesture: (TWiiDataSamples.getTransformedData) The standard deviation"),
              std::string::npos)
        << outcome.err;
    EXPECT_NE(outcome.err.find(tree.userPath("bad.csv") + ": no gesture: (loadWiiTrace)"), std::string::npos)
        << outcome.err;
}

TEST(QuillonCtlTest, ErrorsQuoteAShortExcerptOfABadLineWithItsControlBytesEscaped) {
    TempTree tree;
    const std::string database = "GROUP: Moves, Moves, 1, Walk, clLime, Moves, g.bmp, MOVES\n"
                                 "ITEM: Walk, 2500, Walk, WALK, Moves, 0, true, none, 1, true\n";
    writeToyInstallation(tree, database);
    tree.write("codes/TOY-wiimotePatterns.dat", std::string("1.0, 8, 128, 6000, 1, 0").append(976, '\0'));
    // Terminal control bytes are followed by five million X characters, giving one line far too
    // long to quote whole.
    const std::string hostile = "\x1b]0;owned\x07\x1b[2J" + std::string(5'000'000, 'X');
    struct Case {
        const char* reader;
        std::string file;
        std::string text;
        std::vector<std::string> arguments;
    };
    for (const Case& c : std::vector<Case>{
             {"robot list",
              "codes/ROBOT-LIST.TXT",
              "1,ROBOT_ID_ALL,false,false\n" + hostile + "\n",
              {"robots"}},
             {"command database", "codes/TOY-codes.txt", database + "ITEM: " + hostile + "\n", {"check"}},
             {"script",
              tree.userPath("big.rsm"),
              hostile + "\n",
              {"play", tree.userPath("big.rsm"), "--robot", "TOY", "--device", "virtual"}},
             {"gesture trace",
              tree.userPath("big.csv"),
              "0,1,2," + hostile + "\n",
              {"gesture", "classify", tree.userPath("big.csv"), "--robot", "TOY"}},
         }) {
        // The installation is written again on every pass, so the oversized file from an earlier
        // case does not affect the next reader.
        writeToyInstallation(tree, database);
        tree.write("codes/TOY-lirc.txt", "Walk=none\n");
        tree.write("codes/ROBOT-LIST.TXT", "1,ROBOT_ID_ALL,false,false\n9,TOY,false,false\n");
        tree.write(c.file, c.text);
        const Outcome outcome = runCtl(c.arguments);
        const std::string said = outcome.out + outcome.err;
        EXPECT_NE(outcome.exitCode, 0) << c.reader;
        // Whichever reader fails, the combined output must stay under 2000 bytes, hold no raw
        // escape byte, and show the escaped excerpt followed by a count of the bytes left out.
        EXPECT_LT(said.size(), 2'000u) << c.reader;
        EXPECT_EQ(said.find('\x1b'), std::string::npos) << c.reader << ": " << said.substr(0, 2'000);
        // (The robot list trims its lines and takes them in capitals.)
        EXPECT_NE(said.find("\\x07\\x1b[2JXXX"), std::string::npos) << c.reader << ": " << said;
        EXPECT_NE(said.find("more bytes)"), std::string::npos) << c.reader << ": " << said;
    }
}
