/*
 * Tests TRobotList, which is built with no arguments and reads codes/ROBOT-LIST.TXT from the
 * temporary tree. Each test writes that file through loadList and then constructs a list. errorOf
 * turns a load into the text of the EQuillonError it raises, so bad files are checked by their
 * exact message. The tests cover data and comment lines, case-insensitive lookups that return the
 * first match, errors that name the file and line, and robot names that are refused.
 */
#include "RobotList.h"
#include "QuillonError.h"
#include "TempTree.h"

#include <gtest/gtest.h>

using namespace quillon;
using quillon::testbed::TempTree;

namespace {

// The file has to exist before TRobotList is constructed, because the constructor itself reads it.
TRobotList loadList(const TempTree& tree, const std::string& content) {
    tree.write("codes/ROBOT-LIST.TXT", content);
    return TRobotList();
}

std::string errorOf(const TempTree& tree, const std::string& content) {
    try {
        loadList(tree, content);
    } catch (const EQuillonError& e) {
        return e.what();
    }
    // Reached only when the load succeeds, so a test that expects an error message fails and shows
    // this text.
    return "(no error)";
}

} // namespace

TEST(RobotListTest, ParsesDataLinesAndSkipsComments) {
    TempTree tree;
    const TRobotList list =
        loadList(tree, "// robots\r\n   \r\n  // indented comment\r\n1,ROBOT_ID_ALL,false,false\r\n"
                       "7, robosapien_v2 , TRUE, yes\r\n7,,ROBORAPTOR_V1,true,false\r\n");
    // Only the three data lines count: the blank line and the comments, including the indented
    // one, are skipped.
    ASSERT_EQ(list.robots().size(), 3u);
    const TRobot all = list.getRobotByID(1);
    EXPECT_EQ(all.robotName, "ROBOT_ID_ALL");
    EXPECT_FALSE(all.hasProgramWait);
    EXPECT_FALSE(all.secondFlag);
    // Fields are trimmed and upper-cased, so " robosapien_v2 " is found under any case. The field
    // "yes" reads as false for secondFlag.
    const TRobot v2 = list.getRobotByName("Robosapien_V2");
    EXPECT_EQ(v2.robotName, "ROBOSAPIEN_V2");
    EXPECT_EQ(v2.robotID, 7);
    EXPECT_TRUE(v2.hasProgramWait);
    EXPECT_FALSE(v2.secondFlag);
    // The empty field is dropped: identifier, name, flags.
    EXPECT_TRUE(list.getRobotByName("ROBORAPTOR_V1").hasProgramWait);
    // Names come back in file order, even though two lines share the identifier 7.
    EXPECT_EQ(list.getRobotNames(), (TDynamicStringArray{"ROBOT_ID_ALL", "ROBOSAPIEN_V2", "ROBORAPTOR_V1"}));
}

// IDs 3 and 4 share a name. Name lookups give the first of them (index 1, ID 3), while the lookup
// of ID 4 still returns that name.
TEST(RobotListTest, LookupsAreCaseInsensitiveAndFindTheFirst) {
    TempTree tree;
    const TRobotList list = loadList(tree, "1,ROBOT_ID_ALL,false,false\n3,ROBOSAPIEN_V2,false,false\n"
                                           "4,ROBOSAPIEN_V2,true,false\n");
    EXPECT_TRUE(list.validRobotName("robosapien_v2"));
    EXPECT_FALSE(list.validRobotName("ROBOSAPIEN"));
    EXPECT_EQ(list.indexOfRobotName("ROBOSAPIEN_V2"), 1);
    EXPECT_EQ(list.robotNameToID("robosapien_v2"), 3);
    EXPECT_EQ(list.robotIDToName(4), "ROBOSAPIEN_V2");
    EXPECT_EQ(list.indexOfRobotID(9), -1);
    struct Failure {
        std::function<void()> call;
        std::string message;
    };
    // Each call must throw EQuillonError with exactly this text. A call that returns normally is
    // recorded by ADD_FAILURE.
    for (const Failure& f : std::vector<Failure>{
             {[&] { list.getRobotByID(9); }, "(TRobotList.getRobotByName) There is no robot with the ID: 9"},
             {[&] { list.robotIDToName(9); }, "(TRobotList.getRobotByName) There is no robot with the ID: 9"},
             {[&] { list.getRobotByName("R2D2"); },
              "(TRobotList.getRobotByName) There is no robot with the name: R2D2"},
             {[&] { list.robotNameToID("R2D2"); },
              "(TRobotList.getRobotByName) There is no robot with the name: R2D2"},
         }) {
        try {
            f.call();
            ADD_FAILURE() << "no error for " << f.message;
        } catch (const EQuillonError& e) {
            EXPECT_EQ(e.what(), f.message);
        }
    }
}

TEST(RobotListTest, BadFilesRaiseWithTheLineOrPath) {
    TempTree tree;
    // The loader appends this to its messages: CRLF, then the file path and the 1-based line
    // number.
    const std::string where = "\r\n(" + tree.path("codes/ROBOT-LIST.TXT") + ", line ";
    EXPECT_EQ(errorOf(tree, "1,ROBOT_ID_ALL,false\n"),
              "(TRobotList.loadRobotList) Invalid number of fields: 1,ROBOT_ID_ALL,FALSE" + where + "1)");
    EXPECT_EQ(errorOf(tree, "// robots\n1,a,b,c,d\n"),
              "(TRobotList.loadRobotList) Invalid number of fields: 1,A,B,C,D" + where + "2)");
    // Once empty fields are dropped, a line of only commas and spaces leaves nothing. That is
    // reported as an empty file, with the path but no line number.
    EXPECT_EQ(errorOf(tree, " , ,\n"),
              "(TRobotList.loadRobotList) Robot list file is empty: " + tree.path("codes/ROBOT-LIST.TXT"));
    // The integer error carries no class prefix but does carry the location.
    EXPECT_EQ(errorOf(tree, "x,ROBOT,false,false\n"), "'X' is not a valid integer value" + where + "1)");

    // Nothing is written into this second tree, so the message names its missing file.
    TempTree empty;
    try {
        TRobotList list;
        ADD_FAILURE();
    } catch (const EQuillonError& e) {
        EXPECT_EQ(e.what(), "(TRobotList.loadRobotList) Robot list file does not exist: " +
                                empty.path("codes/ROBOT-LIST.TXT"));
    }
}

TEST(RobotListTest, NamesThatWouldLeaveTheDataFolderAreRefusedWithFileAndLine) {
    TempTree tree;
    const std::string prefix = "(TRobotList.loadRobotList) Invalid robot name, a name may not hold \"/\", "
                               "\"\\\", \"..\" or control characters: ";
    for (const std::string name :
         {"../robosapien_v1", "a/b", "a\\b", "..", ".", "a..b", "a\tb", "a\x01z", "a\x7f"}) {
        const std::string line = "7," + upperCase(name) + ",FALSE,FALSE";
        EXPECT_EQ(errorOf(tree, "1,ROBOT_ID_ALL,false,false\n// robots\n7," + name + ",false,false\n"),
                  prefix + line + "\r\n(" + tree.path("codes/ROBOT-LIST.TXT") + ", line 3)")
            << name;
    }
    // Dots, hyphens, spaces and parentheses are accepted as long as no ".." forms.
    EXPECT_EQ(loadList(tree, "7,Robo.Sapien-V2 (2004),false,false\n").robotIDToName(7),
              "ROBO.SAPIEN-V2 (2004)");
}
