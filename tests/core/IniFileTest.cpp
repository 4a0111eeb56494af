#include "IniFile.h"
#include "AppPaths.h"
#include "SideBySide.h"
#include "TempTree.h"

#include <gtest/gtest.h>

using namespace quillon;
using quillon::testbed::TempTree;

TEST(IniFileTest, MissingFileAndKeysGiveDefaultsAndCreateNothing) {
    TempTree tree;
    const TIniFile ini(tree.path("quillon.ini"));
    EXPECT_EQ(ini.readString("MAIN_CONFIGURATION", "CURRENT_ROBOT", "NONE"), "NONE");
    EXPECT_EQ(ini.readInteger("frmMain", "Top", 0), 0);
    EXPECT_FALSE(ini.readBool("LOGGING", "FAudioLogging", false));
    EXPECT_DOUBLE_EQ(ini.readFloat("WIIMOTE", "GESTURE_DETECTION_STDDEV", 0.0), 0.0);
    EXPECT_FALSE(ini.sectionExists("MAIN_CONFIGURATION"));
    EXPECT_FALSE(tree.exists("quillon.ini"));
}

TEST(IniFileTest, WritesAreVisibleAtOnceToAnotherReaderIgnoringCase) {
    TempTree tree;
    TIniFile writer(tree.path("quillon.ini"));
    const TIniFile reader(tree.path("quillon.ini"));
    writer.writeString("MAIN_CONFIGURATION", "CURRENT_ROBOT", "ROBOSAPIEN_V2");
    EXPECT_EQ(reader.readString("main_configuration", "current_robot", "NONE"), "ROBOSAPIEN_V2");
    writer.writeString("Main_Configuration", "Current_Robot", "ROBORAPTOR_V1");
    EXPECT_EQ(reader.readString("MAIN_CONFIGURATION", "CURRENT_ROBOT", "NONE"), "ROBORAPTOR_V1");
    EXPECT_EQ(reader.readSection("MAIN_CONFIGURATION"), TDynamicStringArray{"CURRENT_ROBOT"});
    EXPECT_EQ(tree.read("quillon.ini"), "[MAIN_CONFIGURATION]\nCURRENT_ROBOT=ROBORAPTOR_V1\n");
}

TEST(IniFileTest, TypedValuesAndTheirStoredForm) {
    TempTree tree;
    TIniFile ini(tree.path("q.ini"));
    ini.writeBool("LOGGING", "FAudioLogging", true);
    ini.writeBool("SPEED_BOOST", "FSpeedBoost", false);
    ini.writeInteger("frmMain", "Left", -20);
    ini.writeFloat("WIIMOTE", "WIIMOTE_ACCELEROMETER_MEAN_X", 0.125);
    EXPECT_TRUE(ini.readBool("logging", "faudiologging", false));
    EXPECT_FALSE(ini.readBool("SPEED_BOOST", "FSpeedBoost", true));
    EXPECT_EQ(ini.readInteger("frmMain", "Left", 0), -20);
    EXPECT_DOUBLE_EQ(ini.readFloat("WIIMOTE", "WIIMOTE_ACCELEROMETER_MEAN_X", 0), 0.125);
    EXPECT_EQ(ini.readString("LOGGING", "FAudioLogging", ""), "1");
    EXPECT_EQ(ini.readString("SPEED_BOOST", "FSpeedBoost", ""), "0");
    // A value that is not a number reads as the default.
    ini.writeString("frmMain", "Top", "abc");
    EXPECT_EQ(ini.readInteger("frmMain", "Top", 7), 7);
}

TEST(IniFileTest, HandWrittenFilesKeepTheirOtherLines) {
    TempTree tree;
    tree.write("q.ini", "; user notes\r\n[SKYPE]\r\nAPPROVED_REMOTE_USER = \"friend\" \r\nstray line\r\n\r\n"
                        "[WIIMOTE]\r\nGESTURE_DETECTION_STDDEV=1.5\r\n");
    TIniFile ini(tree.path("q.ini"));
    EXPECT_EQ(ini.readString("SKYPE", "APPROVED_REMOTE_USER", ""), "friend");
    ini.writeString("SKYPE", "NEW_KEY", "x");
    ini.writeString("WIIMOTE", "GESTURE_DETECTION_STDDEV", "2");
    EXPECT_EQ(tree.read("q.ini"),
              "; user notes\r\n[SKYPE]\r\nAPPROVED_REMOTE_USER = \"friend\" \r\nstray line\r\n"
              "NEW_KEY=x\r\n\r\n[WIIMOTE]\r\nGESTURE_DETECTION_STDDEV=2\r\n");
    ini.deleteKey("SKYPE", "new_key");
    ini.eraseSection("wiimote");
    EXPECT_EQ(ini.readSections(), TDynamicStringArray{"SKYPE"});
    EXPECT_FALSE(ini.valueExists("SKYPE", "NEW_KEY"));
}

TEST(IniFileTest, IniFileNameChangesOrAddsTheExtension) {
    TempTree tree;
    EXPECT_EQ(IniFileName("quillon.exe"), tree.path("quillon.ini"));
    EXPECT_EQ(IniFileName("quillon"), tree.path("quillon.ini"));
    // The running module is this test program.
    EXPECT_EQ(IniFileName(), tree.path("core_tests.ini"));
}

TEST(IniFileTest, TwoProcessesWritingAtOnceKeepEachOthersKeys) {
    TempTree tree;
    const std::string file = tree.path("quillon.ini");
    constexpr int kWrites = 1000;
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
