/*
 * Tests the help components: an RTF reader that turns help documents into paragraphs of formatted
 * runs and their plain text, the place-holder filling that puts a robot's command titles into help
 * text, the video help tables that map a topic to two video locations, and the host page that
 * embeds a chosen location. Tables and templates are written into a TempTree, and the shipped
 * help, codes, docs and video folders are read from or copied out of the build's output folder.
 * Refusals are checked through the message text that errorOf returns.
 */
#include "FileHelpers.h"
#include "HelpCode.h"
#include "QuillonError.h"
#include "RobosapienCommands.h"
#include "RtfDocument.h"
#include "TempTree.h"
#include "VideoHelpManager.h"

#include "ErrorOf.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace quillon;
using quillon::testbed::errorOf;
using quillon::testbed::TempTree;

namespace fs = std::filesystem;

namespace {

// Every test document starts with this header: font 0 is Arial, and the colour table's first entry
// is empty. That makes \cf1 black and \cf2 the colour red 0, green 0, blue 192.
const std::string kHeader = "{\\rtf1\\ansi\\deff0 {\\fonttbl{\\f0 Arial;}}{\\colortbl;\\red0\\green0\\blue0;"
                            "\\red0\\green0\\blue192;}";

} // namespace

TEST(RtfDocumentTest, FormatsColoursAndCharacters) {
    const auto paragraphs =
        parseRtf(kHeader + "\\fs24\\b\\cf2 Title\\cf1\\b0\\fs20\\par\n"
                           "Plain \\i italic\\i0  and \\ul under\\ulnone  caf\\'e9 \\u8226? x\\par"
                           "{\\b grouped} back \\{braces\\} \\\\ done}");
    ASSERT_EQ(paragraphs.size(), 3u);
    const TRtfRun& title = paragraphs[0].runs.at(0);
    EXPECT_EQ(title.text, "Title");
    EXPECT_TRUE(title.bold);
    EXPECT_EQ(title.fontSizeHalfPoints, 24);
    // Colour 2 is packed as 0xRRGGBB, so blue 192 with red and green 0 gives 0x0000C0.
    EXPECT_EQ(title.color, 0x0000C0u);
    EXPECT_EQ(plainText({paragraphs[1]}), "Plain italic and under caf\xC3\xA9 \xE2\x80\xA2 x\n");
    // A run ends at each format change: run 0 is "Plain ", run 1 the italic word, run 2 " and ",
    // and run 3 the underlined word.
    EXPECT_TRUE(paragraphs[1].runs.at(1).italic);
    EXPECT_TRUE(paragraphs[1].runs.at(3).underline);
    EXPECT_TRUE(paragraphs[2].runs.at(0).bold);
    EXPECT_FALSE(paragraphs[2].runs.at(1).bold);
    // Escaped braces and an escaped backslash come out as literal characters. The bold set inside
    // a group ends with that group.
    EXPECT_EQ(plainText({paragraphs[2]}), "grouped back {braces} \\ done\n");
}

// Each of these inputs must be read without throwing: unbalanced or unclosed braces, cut-off
// escapes, a font size beyond any int, an unknown colour index, a thousand open groups, or a lone
// backslash. Wherever a \* destination or a \pict group occurs, its content must not reach the
// text.
TEST(RtfDocumentTest, BrokenOrForeignInputNeverFails) {
    for (const std::string& broken :
         {std::string(""), std::string("}}}}"), std::string("{{{{\\b"), std::string("{\\rtf1 \\'"),
          std::string("{\\rtf1 \\'zz text}"), std::string("{\\rtf1 \\u"),
          std::string("{\\rtf1 \\fs99999999999999 x}"),
          std::string("{\\rtf1 {\\*\\unknown hidden} shown {\\pict 0102ff} \\weird12 word}"),
          std::string("{\\rtf1 \\cf99 no such colour}"), std::string(1000, '{'), std::string("\\")}) {
        const auto paragraphs = parseRtf(broken);
        const std::string text = plainText(paragraphs);
        EXPECT_EQ(text.find("hidden"), std::string::npos);
        EXPECT_EQ(text.find("0102ff"), std::string::npos);
    }
    // The unknown \weird12 word is dropped together with its number. The spaces around the removed
    // groups stay, which gives the leading space and the double space.
    EXPECT_EQ(plainText(parseRtf("{\\rtf1 {\\*\\unknown hidden} shown {\\pict 0102ff} \\weird12 word}")),
              " shown  word\n");
}

TEST(RtfDocumentTest, UnicodeCharactersAreSixteenBitAndPairedOrReplaced) {
    const std::string replacement = "\xEF\xBF\xBD";
    const std::pair<std::string, std::string> cases[] = {
        {"\\u8226?", "\xE2\x80\xA2"},
        {"\\u-3913?", "\xEF\x82\xB7"}, // negative: N + 65536, U+F0B7
        {"\\u61623?", "\xEF\x82\xB7"}, // the same character written unsigned
        {"\\u55357?\\u56832?", "\xF0\x9F\x98\x80"},
        {"\\u-10179?\\u-8704?", "\xF0\x9F\x98\x80"},
        {"\\uc0\\u55357\\u56832 x", "\xF0\x9F\x98\x80x"},
        {"\\u55357?x", replacement + "x"},
        {"\\u56832?x", replacement + "x"},
        {"\\u55357?\\u65?", replacement + "A"},
        {"\\u55357?\\u55357?\\u56832?", replacement + "\xF0\x9F\x98\x80"},
        {"{\\u55357?}\\u56832?", replacement + replacement},
        {"\\u55357?\\b\\u56832?", replacement + replacement},
        {"\\u55357?", replacement},
        {"\\u70000?", "\xF0\x91\x85\xB0"},
        {"\\u1114112?", replacement},
        {"\\u-32769?", replacement},
        {"\\u9999999999?", replacement},
    };
    for (const auto& [rtf, text] : cases) {
        EXPECT_EQ(plainText(parseRtf("{\\rtf1 " + rtf + "}")), text + "\n") << rtf;
    }
}

TEST(RtfDocumentTest, GroupsBeyondTheDepthLimitKeepTheirTextInTheEnclosingFormat) {
    const std::string opened(kMaxRtfGroupDepth - 1, '{');
    const std::string closed(kMaxRtfGroupDepth - 1, '}');
    const auto paragraphs = parseRtf(
        "{\\rtf1 " + opened + "\\i {\\b\\ul\\fs60 deep {\\*\\x hidden}{\\fonttbl {gone}}\\tab{{\\u8226?}}}" +
        " end" + closed + " out}");
    ASSERT_EQ(paragraphs.size(), 1u);
    ASSERT_EQ(paragraphs[0].runs.size(), 2u);
    const TRtfRun& deep = paragraphs[0].runs[0];
    EXPECT_EQ(deep.text, "deep \t\xE2\x80\xA2 end");
    EXPECT_TRUE(deep.italic);
    EXPECT_FALSE(deep.bold);
    EXPECT_FALSE(deep.underline);
    EXPECT_EQ(deep.fontSizeHalfPoints, 24);
    EXPECT_EQ(paragraphs[0].runs[1].text, " out");
    EXPECT_FALSE(paragraphs[0].runs[1].italic);

    // Two million nested groups must still give just the text, and the bold inside them lies
    // beyond the limit.
    const std::string huge =
        "{\\rtf1 " + std::string(2'000'000, '{') + "\\b text" + std::string(2'000'000, '}') + "}";
    EXPECT_EQ(plainText(parseRtf(huge)), "text\n");
}

// Every file in the built help folder must give more than 40 characters of plain text, with no
// backslash and no font name left in it. The folder must hold at least 41 documents.
TEST(RtfDocumentTest, EveryShippedHelpDocumentReadsAsText) {
    int documents = 0;
    for (const auto& entry : fs::directory_iterator(fs::path(QUILLON_BIN_DIR) / "help")) {
        const std::string text = plainText(parseRtf(loadStringFromFile(entry.path().string())));
        EXPECT_GT(text.size(), 40u) << entry.path();
        EXPECT_EQ(text.find("\\"), std::string::npos) << entry.path();
        EXPECT_EQ(text.find("Arial"), std::string::npos) << entry.path();
        ++documents;
    }
    EXPECT_GE(documents, 41);
}

// A %ROBOT_COMMAND_x% place holder, in either letter case, matches x against the eighth field of
// an ITEM line and is replaced by that line's third field, the title. Every occurrence is
// replaced, not only the first.
TEST(HelpCodeTest, PlaceHoldersTakeTheRobotsCommandTitles) {
    TempTree tree;
    tree.write("graphics/g.bmp", "BM");
    tree.write("codes/TOY-codes.txt",
               "GROUP: Moves, Moves, 1, All, clLime, Moves, g.bmp, MOVES\n"
               "ITEM: Whistle, 2000, Whistle Tune, WHISTLE, Moves, 0, false, test, 1, true\n"
               "ITEM: Roar, 3000, Big Roar, ROAR, Moves, 0, false, noisy_robot, 1, true\n");
    const TRobosapienCommands commands("TOY", tree.path("codes/TOY-codes.txt"));
    EXPECT_EQ(postProcessHelpDocument("Try %ROBOT_COMMAND_TEST% then %robot_command_noisy_robot%, "
                                      "%ROBOT_COMMAND_TEST% again.",
                                      commands),
              "Try Whistle Tune then Big Roar, Whistle Tune again.");
    // A robot without a command whose eighth field is "test" is refused, even for text that holds
    // no place holder.
    tree.write("codes/BARE-codes.txt", "GROUP: Moves, Moves, 1, All, clLime, Moves, g.bmp, MOVES\n");
    const TRobosapienCommands bare("BARE", tree.path("codes/BARE-codes.txt"));
    EXPECT_EQ(errorOf([&] { postProcessHelpDocument("x", bare); }),
              "(postProcessHelpDocument) the \"test\" command details could not be found.");
}

// Lines starting with // are skipped, and INCLUDE pulls a second file from the same codes folder
// into one table. Topic lookups ignore letter case. A topic that is not found is refused with the
// command-index message. A line without exactly three fields is refused with its text, its file
// and its line number. A file holding only blank lines is refused as empty.
TEST(VideoHelpManagerTest, TablesLoadSortedAndRefuseBadLines) {
    TempTree tree;
    tree.write("codes/more.txt", "Alpha, a1.html, a2.html\n");
    tree.write("codes/videos.txt", "// videos\nzulu.wmv, http://example.invalid/z, -\nINCLUDE: more.txt\n");
    const TVideoHelpManager videos("TOY", tree.path("codes/videos.txt"));
    EXPECT_EQ(videos.count(), 2);
    EXPECT_EQ(videos.getVideoHelpObjectByName("ALPHA").secondVideo, "a2.html");
    EXPECT_EQ(videos.getVideoHelpObjectByName("Zulu.wmv").firstVideo, "http://example.invalid/z");
    EXPECT_EQ(errorOf([&] { videos.getVideoHelpObjectByName("none"); }),
              "(TVideoHelpManager.validateCommandIndex) Invalid command index.");
    tree.write("codes/bad.txt", "a, b\n");
    EXPECT_EQ(
        errorOf([&] { TVideoHelpManager("TOY", tree.path("codes/bad.txt")); }),
        "(TVideoHelpManager.parseGroupLine) Invalid item line, incorrect number of fields: \r\na, b\r\n(" +
            tree.path("codes/bad.txt") + ", line 1)");
    tree.write("codes/empty.txt", "\n\n");
    EXPECT_EQ(errorOf([&] { TVideoHelpManager("TOY", tree.path("codes/empty.txt")); }),
              "(TVideoHelpManager.LoadFromFile) Video help linkage table file is empty.\r\n(" +
                  tree.path("codes/empty.txt") + ")");
}

// The general video table and the four robots' command tables must load from the shipped codes
// folder, and each command table must have an entry for Stop.
TEST(VideoHelpManagerTest, ShippedTablesLoad) {
    TempTree tree;
    tree.copyFolders(QUILLON_BIN_DIR, {"codes"});
    const TVideoHelpManager general("ROBOSAPIEN_V1", tree.path("codes/video-help-youtube-url.txt"));
    EXPECT_NE(general.findVideoHelpObject("quillon-4-script-editing-basics.wmv"), nullptr);
    for (const char* robot : {"ROBOSAPIEN_V1", "ROBOSAPIEN_V2", "ROBORAPTOR_V1", "ROBOREPTILE_V1"}) {
        const TVideoHelpManager commands(
            robot, tree.path(std::string("codes/") + robot + "-command-to-youtube-url.txt"));
        EXPECT_NE(commands.findVideoHelpObject("Stop"), nullptr) << robot;
    }
}

// Every %%VIDEO_FILE_NAME%% in the template is filled with the HTML-escaped location, and the
// result is written to videohelp-ready.html in the user folder. Autoplay appends &autoplay=1 even
// when the location already has one. Relative locations must exist under the tree; in an installed
// layout they become absolute. Only http, https and file schemes, in any letter case, are taken. A
// file location must exist and have an empty or localhost host. A location holding a newline is
// refused.
TEST(VideoHostPageTest, FillsEveryPlaceHolderAndRefusesWhatCannotPlay) {
    TempTree tree;
    tree.write("video/videohelp.html",
               "<video src=\"%%VIDEO_FILE_NAME%%\"></video><a href=\"%%VIDEO_FILE_NAME%%\">");
    tree.write("docs/manual.html", "manual");
    tree.write("docs/it's a clip.html", "clip");
    struct Case {
        std::string location;
        bool autoplay;
        std::string filledWith; // empty: refused with the message below
        std::string error;
    };
    const std::string missing = "(VIDEOHELPMANAGER::loadVideoFile) Unable to find the video file: ";
    const auto refused = [](const std::string& location) {
        return "(VIDEOHELPMANAGER::loadVideoFile) Refused the video location \"" + location +
               "\": only http, https and file locations can be shown.";
    };
    // An installed tree's page is among the user's files: a location in the program folder becomes absolute.
    const std::string programFolder =
        tree.layout() == quillon::testbed::TreeLayout::portable ? "" : tree.root();
    const Case cases[] = {
        {"http://videos.invalid/watch?v=1", true, "http://videos.invalid/watch?v=1&amp;autoplay=1", ""},
        {"http://videos.invalid/watch?v=1&autoplay=1", true,
         "http://videos.invalid/watch?v=1&amp;autoplay=1&amp;autoplay=1", ""},
        {"https://videos.invalid/v", false, "https://videos.invalid/v", ""},
        {"HTTPS://videos.invalid/v", false, "HTTPS://videos.invalid/v", ""},
        {"http://videos.invalid/\"><script>alert(1)</script>", false,
         "http://videos.invalid/&quot;&gt;&lt;script&gt;alert(1)&lt;/script&gt;", ""},
        {"docs/manual.html#wii-map", false, programFolder + "docs/manual.html#wii-map", ""},
        {"docs/it's a clip.html", false, programFolder + "docs/it&#39;s a clip.html", ""},
        {tree.path("docs/manual.html"), false, tree.path("docs/manual.html"), ""},
        {"file://" + tree.path("docs/it%27s%20a%20clip.html"), false,
         "file://" + tree.path("docs/it%27s%20a%20clip.html"), ""},
        {"file://localhost" + tree.path("docs/manual.html"), false,
         "file://localhost" + tree.path("docs/manual.html"), ""},
        {"docs/missing.html#wii-map", false, "", missing + "docs/missing.html#wii-map"},
        {"file://" + tree.path("docs/missing.html"), false, "",
         missing + "file://" + tree.path("docs/missing.html")},
        {"file://elsewhere" + tree.path("docs/manual.html"), false, "",
         missing + "file://elsewhere" + tree.path("docs/manual.html")},
        {"#wii-map", false, "", missing + "#wii-map"},
        {"", false, "", missing},
        {"javascript:alert(1)", false, "", refused("javascript:alert(1)")},
        {"JavaScript:alert(1)//http://videos.invalid/", false, "",
         refused("JavaScript:alert(1)//http://videos.invalid/")},
        {"data:text/html,<script>alert(1)</script>", false, "",
         refused("data:text/html,<script>alert(1)</script>")},
        {"ftp://videos.invalid/v.mp4", false, "", refused("ftp://videos.invalid/v.mp4")},
        {"http://videos.invalid/\nv", false, "", refused("http://videos.invalid/\nv")},
    };
    // A refused case must give exactly its error text. An accepted case must return the ready
    // page's path, and the page must show the escaped location in both places.
    for (const Case& c : cases) {
        if (c.filledWith.empty()) {
            EXPECT_EQ(errorOf([&] { prepareVideoHostPage(c.location, c.autoplay); }), c.error) << c.location;
            continue;
        }
        const std::string page = prepareVideoHostPage(c.location, c.autoplay);
        EXPECT_EQ(page, tree.userPath("video/videohelp-ready.html"));
        EXPECT_EQ(loadStringFromFile(page),
                  "<video src=\"" + c.filledWith + "\"></video><a href=\"" + c.filledWith + "\">")
            << c.location;
    }

    // A template without the place holder, and a missing template, are each refused with a message
    // naming what is missing.
    tree.write("video/videohelp.html", "<video></video>");
    EXPECT_EQ(
        errorOf([] { prepareVideoHostPage("http://videos.invalid/v", false); }),
        "(VIDEOHELPMANAGER::loadVideoFile) Unable to find the substitution variable in the template video "
        "host page: %%VIDEO_FILE_NAME%%");
    tree.remove("video/videohelp.html");
    EXPECT_EQ(errorOf([] { prepareVideoHostPage("http://videos.invalid/v", false); }),
              "(VIDEOHELPMANAGER::loadVideoFile) Unable to find the template host web page: " +
                  tree.path("video/videohelp.html"));
}

// Every first and second location in every shipped youtube-url table must be accepted with
// autoplay on. Each table is read under the ROBOSAPIEN_V1 name.
TEST(VideoHostPageTest, EveryShippedVideoLocationCanBeShown) {
    TempTree tree;
    tree.copyFolders(QUILLON_BIN_DIR, {"codes", "docs", "video"});
    for (const fs::directory_entry& file : fs::directory_iterator(tree.path("codes"))) {
        const std::string name = file.path().filename().string();
        if (name.find("youtube-url") == std::string::npos) {
            continue;
        }
        const TVideoHelpManager table("ROBOSAPIEN_V1", file.path().string());
        for (int i = 0; i < table.count(); ++i) {
            const TVideoHelpObject& entry = table.entry(i);
            for (const std::string& location : {entry.firstVideo, entry.secondVideo}) {
                EXPECT_NO_THROW(prepareVideoHostPage(location, true)) << name << ": " << entry.topic;
            }
        }
    }
}
