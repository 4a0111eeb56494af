#include "ErrorLog.h"
#include "TempTree.h"

#include <gtest/gtest.h>

#include <regex>

using namespace quillon;
using quillon::testing::TempTree;

namespace {

std::string entry(const std::string& date, const std::string& message) {
    return std::string(37, '-') + "\r\n" + date + "\r\n>>>> " + message + "\r\n\r\n";
}

} // namespace

TEST(ErrorLogTest, AppendsEntriesWithoutTruncating) {
    TempTree tree;
    tree.write("quillon-errors.txt", "earlier content\r\n");
    writeErrorLog("Program startup.");
    writeErrorLog("(TfrmMain) Something failed.");
    const std::string log = tree.read("quillon-errors.txt");
    std::smatch date;
    ASSERT_TRUE(std::regex_search(log, date, std::regex("-{37}\r\n([^\r\n]+)\r\n")));
    EXPECT_EQ(log, "earlier content\r\n" + entry(date[1], "Program startup.") +
                       entry(date[1], "(TfrmMain) Something failed."));
}

TEST(ErrorLogTest, CreatesTheLogWhenMissing) {
    TempTree tree;
    writeErrorLog("first");
    EXPECT_NE(tree.read("quillon-errors.txt").find(">>>> first\r\n"), std::string::npos);
}
