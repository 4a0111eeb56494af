/*
 * Checks that writeErrorLog appends entries to quillon-errors.txt in the user folder a TempTree
 * provides. Each entry is a rule of 37 dashes, a date line and the message after ">>>> ", every
 * line ending in CRLF. The tests cover keeping earlier content and creating a missing file. A
 * third test has two processes write 300 entries each and then finds every entry whole in the log.
 */
#include "ErrorLog.h"
#include "SideBySide.h"
#include "TempTree.h"

#include <gtest/gtest.h>

#include <regex>

using namespace quillon;
using quillon::testbed::TempTree;

namespace {

// Builds one expected entry. For "first" it gives the dashes, CRLF, the date, CRLF, ">>>> first"
// and two CRLFs, so a blank line closes each entry.
std::string entry(const std::string& date, const std::string& message) {
    return std::string(37, '-') + "\r\n" + date + "\r\n>>>> " + message + "\r\n\r\n";
}

} // namespace

TEST(ErrorLogTest, AppendsEntriesWithoutTruncating) {
    TempTree tree;
    tree.write(tree.userPath("quillon-errors.txt"), "earlier content\r\n");
    writeErrorLog("Program startup.");
    writeErrorLog("(TfrmMain) Something failed.");
    const std::string log = tree.read(tree.userPath("quillon-errors.txt"));
    std::smatch date;
    // The date of the first entry is reused for every expected entry, so these comparisons only
    // hold when all writes in one test print the same date text.
    ASSERT_TRUE(std::regex_search(log, date, std::regex("-{37}\r\n([^\r\n]+)\r\n")));
    EXPECT_EQ(log, "earlier content\r\n" + entry(date[1], "Program startup.") +
                       entry(date[1], "(TfrmMain) Something failed."));
}

TEST(ErrorLogTest, CreatesTheLogWhenMissing) {
    TempTree tree;
    writeErrorLog("first");
    EXPECT_NE(tree.read(tree.userPath("quillon-errors.txt")).find(">>>> first\r\n"), std::string::npos);
}

TEST(ErrorLogTest, TwoProcessesLoggingAtOnceLoseNoEntry) {
    TempTree tree;
    constexpr int kEntries = 300;
    ASSERT_TRUE(quillon::testbed::runSideBySide(2, [&](int process) {
        for (int i = 0; i < kEntries; ++i) {
            writeErrorLog("process " + std::to_string(process) + " entry " + std::to_string(i));
        }
    }));
    const std::string log = tree.read(tree.userPath("quillon-errors.txt"));
    std::smatch date;
    ASSERT_TRUE(std::regex_search(log, date, std::regex("-{37}\r\n([^\r\n]+)\r\n")));
    for (int process = 0; process < 2; ++process) {
        for (int i = 0; i < kEntries; ++i) {
            const std::string message = "process " + std::to_string(process) + " entry " + std::to_string(i);
            // Searching for the whole entry, not just the message, fails if the two processes'
            // lines were interleaved inside an entry.
            ASSERT_NE(log.find(entry(date[1], message)), std::string::npos) << message;
        }
    }
}
