/*
 * Tests TIniFile against files in a TempTree config folder. Reads of a missing file give defaults
 * and create nothing, and writes are seen at once by another TIniFile on the same path. Section
 * and key names match without regard to case, and hand-written lines and line endings survive
 * edits. The file is never rewritten when it cannot be read. IniFileName maps a module name to the
 * config folder.
 */
#include "IniFile.h"
#include "AppPaths.h"
#include "QuillonError.h"
#include "SideBySide.h"
#include "TempTree.h"
#include "UnreadableFile.h"

#include <functional>

#include <gtest/gtest.h>

using namespace quillon;
using quillon::testbed::TempTree;

TEST(IniFileTest, MissingFileAndKeysGiveDefaultsAndCreateNothing) {
    TempTree tree;
    const TIniFile ini(tree.configPath("quillon.ini"));
    EXPECT_EQ(ini.readString("MAIN_CONFIGURATION", "CURRENT_ROBOT", "NONE"), "NONE");
    EXPECT_EQ(ini.readInteger("frmMain", "Top", 0), 0);
    EXPECT_FALSE(ini.readBool("LOGGING", "FAudioLogging", false));
    EXPECT_DOUBLE_EQ(ini.readFloat("WIIMOTE", "GESTURE_DETECTION_STDDEV", 0.0), 0.0);
    EXPECT_FALSE(ini.sectionExists("MAIN_CONFIGURATION"));
    // Reading alone, even of several sections, must not bring the file into being.
    EXPECT_FALSE(tree.exists(tree.configPath("quillon.ini")));
}

TEST(IniFileTest, WritesAreVisibleAtOnceToAnotherReaderIgnoringCase) {
    TempTree tree;
    TIniFile writer(tree.configPath("quillon.ini"));
    const TIniFile reader(tree.configPath("quillon.ini"));
    writer.writeString("MAIN_CONFIGURATION", "CURRENT_ROBOT", "ROBOSAPIEN_V2");
    EXPECT_EQ(reader.readString("main_configuration", "current_robot", "NONE"), "ROBOSAPIEN_V2");
    // Writing with different case replaces the existing value; the file below keeps the names as
    // first written.
    writer.writeString("Main_Configuration", "Current_Robot", "ROBORAPTOR_V1");
    EXPECT_EQ(reader.readString("MAIN_CONFIGURATION", "CURRENT_ROBOT", "NONE"), "ROBORAPTOR_V1");
    EXPECT_EQ(reader.readSection("MAIN_CONFIGURATION"), TDynamicStringArray{"CURRENT_ROBOT"});
    // A file created by TIniFile uses "\n" line endings and holds a single section with the one
    // key.
    EXPECT_EQ(tree.read(tree.configPath("quillon.ini")),
              "[MAIN_CONFIGURATION]\nCURRENT_ROBOT=ROBORAPTOR_V1\n");
}

TEST(IniFileTest, TypedValuesAndTheirStoredForm) {
    TempTree tree;
    TIniFile ini(tree.configPath("q.ini"));
    ini.writeBool("LOGGING", "FAudioLogging", true);
    ini.writeBool("SPEED_BOOST", "FSpeedBoost", false);
    ini.writeInteger("frmMain", "Left", -20);
    ini.writeFloat("WIIMOTE", "WIIMOTE_ACCELEROMETER_MEAN_X", 0.125);
    EXPECT_TRUE(ini.readBool("logging", "faudiologging", false));
    EXPECT_FALSE(ini.readBool("SPEED_BOOST", "FSpeedBoost", true));
    EXPECT_EQ(ini.readInteger("frmMain", "Left", 0), -20);
    EXPECT_DOUBLE_EQ(ini.readFloat("WIIMOTE", "WIIMOTE_ACCELEROMETER_MEAN_X", 0), 0.125);
    // Booleans are stored as "1" and "0", which readString shows as they are.
    EXPECT_EQ(ini.readString("LOGGING", "FAudioLogging", ""), "1");
    EXPECT_EQ(ini.readString("SPEED_BOOST", "FSpeedBoost", ""), "0");
    // A value that is not a number reads as the default.
    ini.writeString("frmMain", "Top", "abc");
    EXPECT_EQ(ini.readInteger("frmMain", "Top", 7), 7);
}

TEST(IniFileTest, HandWrittenFilesKeepTheirOtherLines) {
    TempTree tree;
    tree.write(tree.configPath("q.ini"),
               "; user notes\r\n[SKYPE]\r\nAPPROVED_REMOTE_USER = \"friend\" \r\nstray line\r\n\r\n"
               "[WIIMOTE]\r\nGESTURE_DETECTION_STDDEV=1.5\r\n");
    TIniFile ini(tree.configPath("q.ini"));
    // Spaces around the value and the surrounding quotes are removed when it is read.
    EXPECT_EQ(ini.readString("SKYPE", "APPROVED_REMOTE_USER", ""), "friend");
    ini.writeString("SKYPE", "NEW_KEY", "x");
    ini.writeString("WIIMOTE", "GESTURE_DETECTION_STDDEV", "2");
    // The new key goes after the section's last non-blank line, even the stray line without "=",
    // and ahead of the blank separator. It uses the file's CRLF endings, and the changed value is
    // rewritten in place.
    EXPECT_EQ(tree.read(tree.configPath("q.ini")),
              "; user notes\r\n[SKYPE]\r\nAPPROVED_REMOTE_USER = \"friend\" \r\nstray line\r\n"
              "NEW_KEY=x\r\n\r\n[WIIMOTE]\r\nGESTURE_DETECTION_STDDEV=2\r\n");
    ini.deleteKey("SKYPE", "new_key");
    ini.eraseSection("wiimote");
    // Both the key delete and the section erase matched their names ignoring case.
    EXPECT_EQ(ini.readSections(), TDynamicStringArray{"SKYPE"});
    EXPECT_FALSE(ini.valueExists("SKYPE", "NEW_KEY"));
}

TEST(IniFileTest, IniFileNameChangesOrAddsTheExtension) {
    TempTree tree;
    EXPECT_EQ(IniFileName("quillon.exe"), tree.configPath("quillon.ini"));
    EXPECT_EQ(IniFileName("quillon"), tree.configPath("quillon.ini"));
    // The running module is this test program.
    EXPECT_EQ(IniFileName(), tree.configPath("core_tests.ini"));
}

TEST(IniFileTest, TwoProcessesWritingAtOnceKeepEachOthersKeys) {
    TempTree tree;
    const std::string file = tree.configPath("quillon.ini");
    constexpr int kWrites = 1000;
    // Each write must merge with whatever the other process wrote meanwhile; the counts below show
    // that none of the 2000 keys was lost.
    ASSERT_TRUE(quillon::testbed::runSideBySide(2, [&](int process) {
        TIniFile ini(file);
        for (int i = 0; i < kWrites; ++i) {
            ini.writeInteger("PROCESS_" + std::to_string(process), "KEY_" + std::to_string(i), i);
        }
    }));
    const TIniFile ini(file);
    for (int process = 0; process < 2; ++process) {
        EXPECT_EQ(ini.readSection("PROCESS_" + std::to_string(process)).size(), static_cast<size_t>(kWrites))
            << process;
    }
}

TEST(IniFileTest, AFileThatCannotBeReadIsNeverOverwritten) {
    TempTree tree;
    const std::string file = tree.configPath("quillon.ini");
    const std::string settings = "[MAIN_CONFIGURATION]\nCURRENT_ROBOT=ROBOSAPIEN_V2\n\n[frmMain]\nTop=120\n";
    tree.write(tree.configPath("quillon.ini"), settings);
    TIniFile ini(file);
    {
        // While this object lives the file cannot be opened; leaving the block restores access
        // before the content check below.
        const quillon::testbed::UnreadableFile unreadable(file);
        EXPECT_EQ(ini.readString("MAIN_CONFIGURATION", "CURRENT_ROBOT", "NONE"), "NONE");
        const std::string reason = ini.unreadableReason();
        EXPECT_NE(reason.find(file), std::string::npos) << reason;
        // The reason carries the operating system's own message for the failed open.
        EXPECT_NE(reason.find("Permission denied"), std::string::npos) << reason;
        // Covers all three kinds of change: adding a key, deleting a key and erasing a section.
        const std::function<void()> writes[] = {
            [&] { ini.writeString("MAIN_CONFIGURATION", "USER_SIGNATURE", "1.2"); },
            [&] { ini.deleteKey("frmMain", "Top"); },
            [&] { ini.eraseSection("frmMain"); },
        };
        for (const auto& write : writes) {
            try {
                write();
                ADD_FAILURE() << "an unreadable file was written";
            } catch (const EFileError& e) {
                EXPECT_NE(std::string(e.what()).find("cannot be read, so nothing was written to it"),
                          std::string::npos)
                    << e.what();
            }
        }
    }
    EXPECT_EQ(tree.read(tree.configPath("quillon.ini")), settings);
    // Once the file opens again the reason clears. A missing file also gives an empty reason,
    // since missing is not unreadable.
    EXPECT_EQ(ini.unreadableReason(), "");
    EXPECT_EQ(TIniFile(tree.configPath("missing.ini")).unreadableReason(), "");
}

TEST(IniFileTest, AByteOrderMarkIsReadPastAndKeptAndABinaryFileIsNoSettingsFile) {
    TempTree tree;
    const std::string file = tree.configPath("quillon.ini");
    // The file starts with the UTF-8 byte order mark, which must not become part of the first
    // section name.
    tree.write(file, "\xEF\xBB\xBF[MAIN_CONFIGURATION]\r\nCURRENT_ROBOT=ROBOSAPIEN_V2\r\n");
    TIniFile ini(file);
    EXPECT_EQ(ini.readString("MAIN_CONFIGURATION", "CURRENT_ROBOT", "NONE"), "ROBOSAPIEN_V2");
    ini.writeString("MAIN_CONFIGURATION", "DIAGNOSTICS", "1");
    // The mark is written back, and the added key follows the file's CRLF endings.
    EXPECT_EQ(tree.read(file),
              "\xEF\xBB\xBF[MAIN_CONFIGURATION]\r\nCURRENT_ROBOT=ROBOSAPIEN_V2\r\nDIAGNOSTICS=1\r\n");

    // The explicit length of 56 keeps the three trailing NUL bytes: 21 + 28 bytes of text lines, 4
    // more, then 3 NULs. Without it the string would stop at the first NUL.
    const std::string binary("[MAIN_CONFIGURATION]\nCURRENT_ROBOT=ROBOSAPIEN_V2\n\x7f"
                             "ELF\0\0\0",
                             56);
    tree.write(file, binary);
    EXPECT_EQ(ini.readString("MAIN_CONFIGURATION", "CURRENT_ROBOT", "NONE"), "NONE");
    EXPECT_EQ(ini.unreadableReason(),
              "The settings file \"" + file + "\" holds NUL bytes: it is not a text file.");
    EXPECT_THROW(ini.writeString("MAIN_CONFIGURATION", "DIAGNOSTICS", "1"), EFileError);
    // The refused write leaves all 56 bytes as they were.
    EXPECT_EQ(tree.read(file), binary);
}
