/*
 * Tests prepareRobotData, which builds a robot's folders among the user's files and copies factory
 * files into them, and the TDataLayout paths and names it uses. The fixture writes a two-robot
 * list and a factory codes file, then constructs the list and layout. Copies happen only where the
 * user's file is absent. The required codes file is restored whenever it is missing, while a later
 * preparation brings back neither optional files nor example scripts. Unknown names and folders
 * that cannot be created raise messages naming the path.
 */
#include "DataLayout.h"
#include "QuillonError.h"
#include "RobotDataPreparation.h"
#include "RobotList.h"
#include "TempTree.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace quillon;
using quillon::testbed::TempTree;

namespace {

class DataPreparationTest : public ::testing::Test {
protected:
    // The files are written before TRobotList and TDataLayout are constructed, and the layout is
    // built from the list.
    DataPreparationTest() {
        tree.write("codes/ROBOT-LIST.TXT", "1,ROBOT_ID_ALL,false,false\n3,ROBOSAPIEN_V2,false,false\n");
        tree.write("codes/ROBOSAPIEN_V2-codes.txt", "factory codes");
        robots = std::make_unique<TRobotList>();
        layout = std::make_unique<TDataLayout>(*robots);
    }

    // Returns the full message of any EQuillonError that prepareRobotData raises, or a marker when
    // it succeeds.
    std::string errorOf(const std::string& robot) {
        try {
            prepareRobotData(*layout, robot);
        } catch (const EQuillonError& e) {
            return e.what();
        }
        return "(no error)";
    }

    TempTree tree;
    std::unique_ptr<TRobotList> robots;
    std::unique_ptr<TDataLayout> layout;
};

} // namespace

TEST_F(DataPreparationTest, FreshInstallationCreatesTheTreeAndCopiesWhatExists) {
    tree.write("codes/ROBOSAPIEN_V2-wiimap.txt", "factory map");
    // The lowercase name resolves to the list's spelling in every created path.
    const TRobotWorkingFiles files = prepareRobotData(*layout, "robosapien_v2");
    EXPECT_TRUE(tree.exists(tree.userPath("data/ROBOSAPIEN_V2/script_files/default")));
    EXPECT_EQ(tree.read(tree.userPath("data/ROBOSAPIEN_V2/ROBOSAPIEN_V2-codes.txt")), "factory codes");
    EXPECT_EQ(tree.read(tree.userPath("data/ROBOSAPIEN_V2/ROBOSAPIEN_V2-wiimap.txt")), "factory map");
    // Optional files missing from the codes folder are no error.
    EXPECT_FALSE(tree.exists(tree.userPath("data/ROBOSAPIEN_V2/ROBOSAPIEN_V2-wiigestures.txt")));
    EXPECT_FALSE(tree.exists(tree.userPath("data/ROBOSAPIEN_V2/ROBOSAPIEN_V2-wiimotePatterns.dat")));
    // The returned paths name the working copies, including the gesture file that was not created.
    EXPECT_EQ(files.codesFile, tree.userPath("data/ROBOSAPIEN_V2/ROBOSAPIEN_V2-codes.txt"));
    EXPECT_EQ(files.wiiMapFile, tree.userPath("data/ROBOSAPIEN_V2/ROBOSAPIEN_V2-wiimap.txt"));
    EXPECT_EQ(files.gestureListFile, tree.userPath("data/ROBOSAPIEN_V2/ROBOSAPIEN_V2-wiigestures.txt"));
}

TEST_F(DataPreparationTest, ExistingWorkingCopiesAreNeverReplaced) {
    prepareRobotData(*layout, "ROBOSAPIEN_V2");
    // Overwrites the working copy, gives the factory newer codes and a map, then deletes the
    // script folder.
    tree.write(tree.userPath("data/ROBOSAPIEN_V2/ROBOSAPIEN_V2-codes.txt"), "user edits");
    tree.write("codes/ROBOSAPIEN_V2-codes.txt", "newer factory codes");
    tree.write("codes/ROBOSAPIEN_V2-wiimap.txt", "new factory map");
    std::filesystem::remove(tree.userPath("data/ROBOSAPIEN_V2/script_files/default"));

    // On the second preparation the script folder is recreated and the user's codes stay, but the
    // map that has since appeared in the factory folder is not copied.
    prepareRobotData(*layout, "ROBOSAPIEN_V2");
    EXPECT_TRUE(tree.exists(tree.userPath("data/ROBOSAPIEN_V2/script_files/default")));
    EXPECT_EQ(tree.read(tree.userPath("data/ROBOSAPIEN_V2/ROBOSAPIEN_V2-codes.txt")), "user edits");
    EXPECT_FALSE(tree.exists(tree.userPath("data/ROBOSAPIEN_V2/ROBOSAPIEN_V2-wiimap.txt")));
}

TEST_F(DataPreparationTest, AWorkingCodesFileLostToAnEarlierFailureIsCopiedAgain) {
    // A robot folder without its codes file, as an earlier failed run could leave it.
    std::filesystem::create_directories(tree.userPath("data/ROBOSAPIEN_V2"));
    prepareRobotData(*layout, "ROBOSAPIEN_V2");
    EXPECT_EQ(tree.read(tree.userPath("data/ROBOSAPIEN_V2/ROBOSAPIEN_V2-codes.txt")), "factory codes");
}

TEST_F(DataPreparationTest, MissingRequiredFileAndUnknownRobotRaise) {
    // Without the factory codes file, preparation fails and names the path it looked for.
    tree.remove("codes/ROBOSAPIEN_V2-codes.txt");
    EXPECT_EQ(errorOf("ROBOSAPIEN_V2"),
              "(TfrmMain.dataPathInitialization) Unable to find the ROBOSAPIEN_V2 code file: " +
                  tree.path("codes/ROBOSAPIEN_V2-codes.txt") + ".");
    // An unknown name fails in robotDataPath before anything is copied.
    EXPECT_EQ(errorOf("R2D2"), "(robotDataPath) Invalid robot name: R2D2.");
}

TEST_F(DataPreparationTest, FoldersThatCannotBeCreatedRaiseTheirMessages) {
    // A file where the data folder belongs; the message names the data path with its trailing
    // slash.
    tree.write(tree.userPath("data"), "a file where the data folder belongs");
    EXPECT_EQ(errorOf("ROBOSAPIEN_V2"),
              "(TfrmMain.dataPathInitialization) Unable to create the data directory: " +
                  tree.userPath("data/") + ".");
    std::filesystem::remove(tree.userPath("data"));

    // The message names the deepest folder, script_files/default, although the blocking file is
    // its parent.
    tree.write(tree.userPath("data/ROBOSAPIEN_V2/script_files"), "a file where the script folder belongs");
    EXPECT_EQ(errorOf("ROBOSAPIEN_V2"), "(TfrmMain.scriptPathInitialization) Unable to create the "
                                        "ROBOSAPIEN_V2 script *performance* directory: " +
                                            tree.userPath("data/ROBOSAPIEN_V2/script_files/default/") + ".");
}

TEST(DataLayoutTest, PathsUseTheListSpellingAndRejectUnknownRobots) {
    TempTree tree;
    tree.write("codes/ROBOT-LIST.TXT", "1,ROBOT_ID_ALL,false,false\n3,ROBOSAPIEN_V2,false,false\n");
    const TRobotList robots;
    const TDataLayout layout(robots);
    // Folder paths end with a slash and use the list's spelling whatever case is passed.
    EXPECT_EQ(layout.robotDataPath("robosapien_v2"), tree.userPath("data/ROBOSAPIEN_V2/"));
    EXPECT_EQ(layout.robotScriptsPath("ROBOSAPIEN_V2"), tree.userPath("data/ROBOSAPIEN_V2/script_files/"));
    EXPECT_EQ(layout.buildScriptFilespec("ROBOSAPIEN_V2", "dance.rsm"),
              tree.userPath("data/ROBOSAPIEN_V2/script_files/default/dance.rsm"));
    EXPECT_EQ(layout.robotNameToCodesFilename("robosapien_v2"), "ROBOSAPIEN_V2-codes.txt");
    EXPECT_EQ(layout.robotNameToWiiMotePatternsFilename("ROBOSAPIEN_V2"),
              "ROBOSAPIEN_V2-wiimotePatterns.dat");
    EXPECT_EQ(layout.robotNameToVideoHelpMapFilename("ROBOSAPIEN_V2"),
              "ROBOSAPIEN_V2-command-to-youtube-url.txt");
    struct Case {
        std::function<std::string()> call;
        std::string message;
    };
    // Every builder rejects unknown names; the scripts path and the script file spec report under
    // robotDataPath rather than their own names.
    for (const Case& c : std::vector<Case>{
             {[&] { return layout.robotScriptsPath("X"); }, "(robotDataPath) Invalid robot name: X."},
             {[&] { return layout.robotNameToCodesFilename("X"); },
              "(robotNameToCodesFilename) Invalid robot name: X."},
             {[&] { return layout.robotNameToWiiMapFilename("X"); },
              "(robotNameToWiiMapFilename) Invalid robot name: X."},
             {[&] { return layout.robotNameToGestureListFilename("X"); },
              "(robotNameToGestureListFilename) Invalid robot name: X."},
             {[&] { return layout.robotNameToWiiMotePatternsFilename("X"); },
              "(robotNameToWiiMotePatternsFilename) Invalid robot name: X."},
             {[&] { return layout.robotNameToVideoHelpMapFilename("X"); },
              "(robotNameToVideoHelpMapFilename) Invalid robot name: X."},
             {[&] { return layout.buildScriptFilespec("X", "a.rsm"); },
              "(robotDataPath) Invalid robot name: X."},
         }) {
        try {
            c.call();
            ADD_FAILURE() << c.message;
        } catch (const EQuillonError& e) {
            EXPECT_EQ(e.what(), c.message);
        }
    }
}

TEST_F(DataPreparationTest, ExampleScriptsComeOnceAndNeverReplaceTheUsersFiles) {
    tree.write("examples/ROBOSAPIEN_V2/say-hello.rsm", "factory hello");
    tree.write("examples/ROBOSAPIEN_V2/dance-party.rsm", "factory dance");
    tree.write("examples/ROBOSAPIEN_V2/voice-to-script.txt", "\"Say hello\",\"SAY HELLO\",say-hello.rsm\n");
    prepareRobotData(*layout, "ROBOSAPIEN_V2");
    const std::string scripts = tree.userPath("data/ROBOSAPIEN_V2/script_files/default/");
    EXPECT_EQ(tree.read(scripts + "say-hello.rsm"), "factory hello");
    EXPECT_EQ(tree.read(scripts + "voice-to-script.txt"), "\"Say hello\",\"SAY HELLO\",say-hello.rsm\n");
    // The user changes one example and deletes another: preparing again brings back neither.
    tree.write(scripts + "say-hello.rsm", "my hello");
    tree.remove(scripts + "dance-party.rsm");
    prepareRobotData(*layout, "ROBOSAPIEN_V2");
    EXPECT_EQ(tree.read(scripts + "say-hello.rsm"), "my hello");
    EXPECT_FALSE(tree.exists(scripts + "dance-party.rsm"));
}
