/*
 * Tests the script bank helper without a network. It covers the addresses the helper builds and
 * the pages it lets a browser open, how a downloaded file's suggested name becomes a plain script
 * file name, and which downloaded files pass as scripts of a robot. Script texts are built from a
 * settings line and block lines, each ending in CR LF.
 */
#include "ScriptBank.h"
#include "RobosapienCommands.h"
#include "TempTree.h"

#include "ErrorOf.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace quillon;
using quillon::testbed::errorOf;
using quillon::testbed::TempTree;

namespace {

// The settings line that opens each script text built here.
const std::string kSettings = "VRX_SCRIPT_SETTINGS, loop=false, -1, -1, -1, -1, , , , , -1, \r\n";

// One block line: id, command, four numbers, north and south links, two empty fields, then a tail
// holding the wait time and trigger script name, 1000 and none by default.
std::string block(const std::string& id, const std::string& command, const std::string& north,
                  const std::string& south, const std::string& tail = "1000, ") {
    return id + ", " + command + ", 25, 51, 125, 36, " + north + ", " + south + ", , , " + tail + "\r\n";
}

} // namespace

TEST(ScriptBankTest, AddressesAndTheNavigationFilter) {
    const TScriptBank bank("http://127.0.0.1:8080/bank");
    // The site root gains a trailing slash, and the other addresses and the navigation filter
    // build on it.
    EXPECT_EQ(bank.siteRoot(), "http://127.0.0.1:8080/bank/");
    EXPECT_EQ(
        bank.browseAddress("ROBOSAPIEN_V1", 0.25),
        "http://127.0.0.1:8080/bank/script_bank/browse_scripts.php?robot_id=ROBOSAPIEN_V1&r=0.250000000");
    EXPECT_EQ(
        bank.uploadFormAddress("default", "/x/data/ROBOSAPIEN_V1/script_files/default/My dance.rsm", 0.5),
        "http://127.0.0.1:8080/bank/script_bank/add_script_form.php?showheader=false&r=0.500000000"
        "&performance=default&filename=My%20dance");
    EXPECT_EQ(TScriptBank::randomText(0.123456789012), "0.123456789");
    for (const char* allowed :
         {"http://127.0.0.1:8080/bank/", "http://127.0.0.1:8080/bank/script_bank/x.php?a=1", "about:blank"}) {
        EXPECT_TRUE(bank.allowsNavigation(allowed)) << allowed;
    }
    // Refused: a path that only shares the root's letters, the server root, about:blank with a
    // fragment, a host that merely begins like the bank's, other schemes, an empty address and
    // javascript links in any letter case.
    for (const char* refused :
         {"http://127.0.0.1:8080/bankrupt/", "http://127.0.0.1:8080/", "about:blank#x",
          "http://127.0.0.1:8080.evil.example/bank/", "file:///etc/passwd", "", "javascript:void(0)",
          "JAVASCRIPT:fetch('http://evil.example/'+document.cookie)"}) {
        EXPECT_FALSE(bank.allowsNavigation(refused)) << refused;
    }
    // No bank configured: nothing but the blank page and scripts.
    const TScriptBank none("  ");
    EXPECT_FALSE(none.configured());
    EXPECT_FALSE(none.allowsNavigation("http://127.0.0.1:8080/bank/"));
    EXPECT_TRUE(none.allowsNavigation("about:blank"));
}

TEST(ScriptBankTest, DownloadNamesBecomePlainScriptNames) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"wave.rsm", "wave.rsm"},
        {"Happy Dance!.RSM", "Happy Dance_.rsm"},
        {"script", "script.rsm"},
        {"robot.tar.gz", "robot_tar.rsm"},
        {"caf\xC3\xA9.rsm", "caf__.rsm"},
        {"tab\there.rsm", "tab_here.rsm"},
        {".rsm", "downloaded.rsm"},
        {"", "downloaded.rsm"},
        {std::string(300, 'a') + ".rsm", std::string(100, 'a') + ".rsm"},
    };
    for (const auto& [suggested, plain] : cases) {
        EXPECT_EQ(TScriptBank::plainScriptName(suggested), plain) << suggested;
    }
    // Any slash, backslash or double dot is refused as naming a folder, even inside x..rsm.
    for (const char* folder : {"../evil.rsm", "a/b.rsm", "..\\..\\evil.rsm", "/etc/passwd", "x..rsm"}) {
        EXPECT_EQ(errorOf([&] { TScriptBank::plainScriptName(folder); }),
                  std::string("(TScriptBank.plainScriptName) The file name \"") + folder +
                      "\" names a folder.");
    }
}

TEST(ScriptBankTest, OnlySaneScriptsOfTheRobotAreAccepted) {
    TempTree tree;
    tree.copyFolders(QUILLON_BIN_DIR, {"codes", "graphics"});
    const TRobosapienCommands commands("ROBOSAPIEN_V1", tree.path("codes/ROBOSAPIEN_V1-codes.txt"));
    // Writes the text to a file in the user folder and returns the check's error text, or "(no
    // error)".
    const auto check = [&](const std::string& text) {
        tree.write(tree.userPath("in.rsm"), text);
        return errorOf([&] { TScriptBank::checkDownloadedScript(tree.userPath("in.rsm"), commands); });
    };
    const std::string good =
        kSettings + block("Burp_0", "Burp", "start", "Roar_1") + block("Roar_1", "Roar", "Burp_0", "");
    EXPECT_EQ(check(good), "(no error)");
    tree.write(tree.userPath("in.rsm"), good);
    const TScriptFileContent content = TScriptBank::checkDownloadedScript(tree.userPath("in.rsm"), commands);
    EXPECT_EQ(content.document->getFirstCommandBlockName(), "Burp_0");

    const std::string prefix = "(TScriptBank.checkDownloadedScript) ";
    // Covers a command the robot lacks, HTML, binary bytes, no blocks, dangling and mismatched
    // links, two blocks under start, a loop, a trigger name with folders, a wait out of range, ids
    // differing only in case, and one byte over the limit.
    const std::vector<std::pair<std::string, std::string>> refused{
        {kSettings + block("Fly_0", "Fly_Away", "start", ""),
         "The file is not a script of this robot: (TScriptFile.load) Line 2 of the script file"},
        {"<html><head><title>Not found</title></head></html>\r\n",
         "The file is not a script of this robot: "},
        {std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), "The file is not a text file."},
        {kSettings, "The file holds no command block."},
        {"", "The file holds no command block."},
        {kSettings + block("Burp_0", "Burp", "start", "Roar_9"),
         "The block Burp_0 is linked to Roar_9, which is not in the file."},
        {kSettings + block("Burp_0", "Burp", "start", "Roar_1") + block("Roar_1", "Roar", "", ""),
         "The links between the blocks Burp_0 and Roar_1 do not match."},
        {kSettings + block("Burp_0", "Burp", "start", "") + block("Roar_1", "Roar", "start", ""),
         "More than one block hangs below the start block."},
        {kSettings + block("Burp_0", "Burp", "Roar_1", "Roar_1") +
             block("Roar_1", "Roar", "Burp_0", "Burp_0"),
         "The blocks below "},
        {kSettings + block("Burp_0", "Burp", "start", "", "1000, ../../evil.rsm"),
         "The block Burp_0 names a trigger script that is not a plain script file name."},
        {kSettings + block("Burp_0", "Burp", "start", "", "99999999, "),
         "The wait time of the block Burp_0 is out of range."},
        {kSettings + block("Burp_0", "Burp", "start", "") + block("burp_0", "Roar", "", ""),
         "The file is not a script of this robot: "},
        {std::string(TScriptBank::kMaximumScriptBytes + 1, ' '),
         "The file is 262145 bytes long; a script has at most 262144 bytes."},
    };
    for (const auto& [text, reason] : refused) {
        const std::string error = check(text);
        // Each reason is compared as a prefix, as several messages go on with details from
        // loading.
        EXPECT_EQ(error.rfind(prefix + reason, 0), 0u) << error;
    }
    // A file that does not exist is refused as unreadable, not as an empty script.
    EXPECT_EQ(errorOf([&] {
                  TScriptBank::checkDownloadedScript(tree.userPath("none.rsm"), commands);
              }).rfind(prefix + "The downloaded file cannot be read", 0),
              0u);
}

TEST(ScriptBankTest, TheExampleBanksScriptsAreScriptsOfTheirRobots) {
    TempTree tree;
    tree.copyFolders(QUILLON_BIN_DIR, {"codes", "graphics", "scriptbank"});
    int checked = 0;
    // Each folder under the example bank's files is named after a robot, and that robot's codes
    // file supplies the commands.
    for (const auto& folder :
         std::filesystem::directory_iterator(tree.path("scriptbank/script_bank/files"))) {
        const std::string robot = folder.path().filename().string();
        const TRobosapienCommands commands(robot, tree.path("codes/" + robot + "-codes.txt"));
        for (const auto& file : std::filesystem::directory_iterator(folder.path())) {
            EXPECT_EQ(errorOf([&] { TScriptBank::checkDownloadedScript(file.path().string(), commands); }),
                      "(no error)")
                << file.path();
            ++checked;
        }
    }
    // At least 12 files must be checked, so an emptied or misplaced example bank does not pass
    // unnoticed.
    EXPECT_GE(checked, 12);
}
