/*
 * Tests the file helpers. loadTStringsWithIncludes expands include lines within the codes folder,
 * StringToFile and loadStringFromFile round-trip text and keep the old file when a write fails,
 * and FileListAsStrings and BuildFileList match wildcards. loadRawAudioFile reads 16-bit samples,
 * and the path-name functions change extensions and split folders. Every test works inside a
 * TempTree, so files land in a throwaway folder.
 */
#include "FileHelpers.h"
#include "FileSizeLimit.h"
#include "QuillonError.h"
#include "TempTree.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace quillon;
using quillon::testbed::TempTree;

TEST(IncludesTest, IncludedLinesReplaceTheIncludeLineUntouched) {
    TempTree tree;
    // The main file's lines are trimmed and its blank line dropped, but the lines of common.txt
    // arrive exactly as written, spaces and blank line included. The include keyword is matched in
    // lower case here.
    tree.write("codes/main.txt", "  first  \r\n\r\n// comment\r\ninclude: common.txt\r\nlast\r\n");
    tree.write("codes/common.txt", "  shared one\n\nINCLUDE: nested.txt\n");
    const TDynamicStringArray lines =
        loadTStringsWithIncludes(tree.path("codes/"), tree.path("codes/main.txt"));
    // The INCLUDE line inside common.txt stays as text rather than being followed; nested.txt does
    // not exist, so following it would have raised.
    EXPECT_EQ(lines, (TDynamicStringArray{"first", "// comment", "  shared one", "", "INCLUDE: nested.txt",
                                          "last"}));
}

TEST(IncludesTest, MissingMainOrIncludedFileRaisesTheOpenError) {
    TempTree tree;
    EXPECT_THROW(loadTStringsWithIncludes(tree.root(), tree.userPath("none.txt")), EFileError);
    tree.write(tree.userPath("main.txt"), "INCLUDE: gone.txt\n");
    try {
        loadTStringsWithIncludes(tree.root(), tree.userPath("main.txt"));
        ADD_FAILURE();
    } catch (const EFileError& e) {
        EXPECT_NE(std::string(e.what()).find("gone.txt"), std::string::npos) << e.what();
    }
}

TEST(IncludesTest, AnIncludeOutOfTheCodesFolderIsRefusedWithItsFileAndLine) {
    TempTree tree;
    tree.write("secret.txt", "Walk=1\n");
    tree.write("codes/sub/shared.txt", "Turn=2\n");
    tree.write("codes/main.txt", "Stop=3\nINCLUDE: sub/shared.txt\n");
    EXPECT_EQ(loadTStringsWithIncludes(tree.path("codes/"), tree.path("codes/main.txt")),
              (TDynamicStringArray{"Stop=3", "Turn=2"}));
    // Covers a parent step, a parent step hidden behind a subfolder, an absolute path to a file
    // that exists, and a deep climb; each must be refused even though sub/shared.txt above was
    // accepted.
    for (const std::string& name : {std::string("../secret.txt"), std::string("sub/../../secret.txt"),
                                    tree.path("secret.txt"), std::string("../../../../etc/passwd")}) {
        tree.write("codes/main.txt", "Stop=3\n\nINCLUDE: " + name + "\n");
        try {
            loadTStringsWithIncludes(tree.path("codes/"), tree.path("codes/main.txt"));
            ADD_FAILURE() << name;
        } catch (const EDataFileError& e) {
            EXPECT_EQ(e.fileName, tree.path("codes/main.txt"));
            EXPECT_EQ(e.lineNumber, 3) << name;
            EXPECT_NE(e.reason.find("must be in the codes folder: " + name), std::string::npos) << e.what();
        }
    }
}

TEST(StringFileTest, RoundTripAndMissingFileMessage) {
    TempTree tree;
    StringToFile("a\r\nb", tree.userPath("x.txt"));
    EXPECT_EQ(loadStringFromFile(tree.userPath("x.txt")), "a\r\nb");
    // An empty string writes an empty file rather than failing, and reads back as "".
    StringToFile("", tree.userPath("x.txt"));
    EXPECT_EQ(loadStringFromFile(tree.userPath("x.txt")), "");
    try {
        loadStringFromFile(tree.userPath("y.txt"));
        ADD_FAILURE();
    } catch (const EFileError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "(loadStringFromFile) \"" + tree.userPath("y.txt") + "\" does not exist.");
    }
    // A missing parent folder is not created; the write raises instead.
    EXPECT_THROW(StringToFile("x", tree.path("no/such/folder/x.txt")), EFileError);
}

// A write that fails half-way (here: the file size limit) must leave the old content and no debris.
TEST(StringFileTest, FailedWriteKeepsThePreviousContent) {
    TempTree tree;
    const std::string previous(1000, 'p');
    StringToFile(previous, tree.userPath("keep.txt"));

    {
        // The limit lasts only for this block, so the reads below run without it.
        const quillon::testbed::FileSizeLimit fullDisk(4096);
        EXPECT_THROW(StringToFile(std::string(100000, 'n'), tree.userPath("keep.txt")), EFileError);
    }

    EXPECT_EQ(loadStringFromFile(tree.userPath("keep.txt")), previous);
    // The wildcard would also match any temporary sibling such as keep.txt plus a suffix, so a
    // single hit shows nothing was left behind.
    EXPECT_EQ(FileListAsStrings(tree.userPath("keep*")), TDynamicStringArray{"keep.txt"})
        << "no temporary file left";
}

TEST(FileListTest, WildcardsIgnoreCaseAndSkipDotEntries) {
    TempTree tree;
    tree.write("s/b.rsm", "");
    tree.write("s/A.RSM", "");
    tree.write("s/notes.txt", "");
    tree.write("s/README", "");
    tree.write("s/sub/c.rsm", "");
    // A.RSM matches the lower-case pattern and sub/c.rsm is not listed, so matching ignores case
    // and does not descend into subfolders.
    EXPECT_EQ(FileListAsStrings(tree.path("s/*.rsm")), (TDynamicStringArray{"A.RSM", "b.rsm"}));
    // "*.*" also lists README, which has no dot, and the folder sub. The order is by byte value,
    // so upper-case names come before lower-case ones.
    EXPECT_EQ(FileListAsStrings(tree.path("s/*.*")),
              (TDynamicStringArray{"A.RSM", "README", "b.rsm", "notes.txt", "sub"}));
    EXPECT_EQ(FileListAsStrings(tree.path("s/?.rsm")), (TDynamicStringArray{"A.RSM", "b.rsm"}));

    TDynamicStringArray dated{"kept"};
    // The list is appended to, not cleared, so "kept" stays first; with the third argument true
    // each new entry gets a date and time prefix.
    EXPECT_TRUE(BuildFileList(tree.path("s/notes.*"), &dated, true));
    ASSERT_EQ(dated.size(), 2u);
    EXPECT_EQ(dated[0], "kept");
    // The prefix is 19 characters of date and time plus a space, so the name starts at offset 20.
    EXPECT_EQ(dated[1].size(), std::string("yyyy-mm-dd hh:mm:ss notes.txt").size()) << dated[1];
    EXPECT_EQ(dated[1].substr(20), "notes.txt");

    TDynamicStringArray none;
    // A folder with no matching file still returns true with nothing added; only a missing folder
    // returns false.
    EXPECT_TRUE(BuildFileList(tree.path("s/*.wav"), &none, false));
    EXPECT_TRUE(none.empty());
    EXPECT_FALSE(BuildFileList(tree.path("missing/*.rsm"), &none, false));
    try {
        BuildFileList("*", nullptr, false);
        ADD_FAILURE();
    } catch (const EQuillonError& e) {
        EXPECT_STREQ(e.what(), "(BuildFileList) Output list parameter must not be NULL.");
    }
}

TEST(RawAudioTest, LittleEndianSamplesAndOddSizes) {
    TempTree tree;
    // Each pair of bytes is read low byte first as a signed 16-bit sample, giving the three
    // samples expected below.
    tree.write(tree.userPath("a.raw"), std::string("\x01\x00\xff\xff\x00\x80", 6));
    EXPECT_EQ(loadRawAudioFile(tree.userPath("a.raw")), (TDynamicSampleArray{1, -1, -32768}));
    tree.write(tree.userPath("empty.raw"), "");
    EXPECT_TRUE(loadRawAudioFile(tree.userPath("empty.raw")).empty());
    tree.write(tree.userPath("odd.raw"), "abc");
    try {
        loadRawAudioFile(tree.userPath("odd.raw"));
        ADD_FAILURE();
    } catch (const EQuillonError& e) {
        EXPECT_STREQ(e.what(), "(loadRawAudioFile) Audio file size cannot be odd.");
    }
}

TEST(PathNameTest, ExtensionsAndFolders) {
    EXPECT_EQ(changeFileExt("/opt/q/quillon", ".ini"), "/opt/q/quillon.ini");
    EXPECT_EQ(changeFileExt("/opt/q/quillon.exe", ".ini"), "/opt/q/quillon.ini");
    // Only a dot in the last path component counts as an extension, so the dot in the folder q.d
    // is left alone and ".ini" is appended.
    EXPECT_EQ(changeFileExt("/opt/q.d/quillon", ".ini"), "/opt/q.d/quillon.ini");
    EXPECT_EQ(changeFileExt("a.txt", ".~txt"), "a.~txt");
    EXPECT_EQ(extractFilePath("/a/b/c.txt"), "/a/b/");
    EXPECT_EQ(extractFileName("/a/b/c.txt"), "c.txt");
    // A bare file name has no folder part, and the result is empty rather than ".".
    EXPECT_EQ(extractFilePath("c.txt"), "");
    EXPECT_EQ(includeTrailingPathDelimiter("/a"), "/a/");
    EXPECT_EQ(includeTrailingPathDelimiter("/a/"), "/a/");
}
