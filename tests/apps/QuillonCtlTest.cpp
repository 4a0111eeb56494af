#include "QuillonCtl.h"
#include "TempTree.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <sstream>
#include <sys/wait.h>

using namespace quillon;
using quillon::testing::TempTree;

namespace {

struct Outcome {
    int exitCode;
    std::string out;
    std::string err;
};

Outcome runCtl(const std::vector<std::string>& arguments) {
    std::ostringstream out;
    std::ostringstream err;
    TQuillonCtl ctl(out, err);
    const int code = ctl.run(arguments);
    return {code, out.str(), err.str()};
}

// Runs the built program on the factory tree installed beside it.
Outcome runInstalled(const std::string& arguments) {
    const std::string command = std::string(QUILLONCTL_PATH) + " " + arguments + " 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    std::string out;
    std::array<char, 4096> buffer{};
    size_t n = 0;
    while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) {
        out.append(buffer.data(), n);
    }
    const int status = pclose(pipe);
    return {WEXITSTATUS(status), out, {}};
}

} // namespace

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
    EXPECT_EQ(runInstalled("frobnicate").exitCode, 2);
}
