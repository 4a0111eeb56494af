/*
 * Tests the parsers that read Skype API notification lines, the regex wrapper beneath them, the
 * factory that builds a parser from its class name, and a first-in-first-out string queue. Each
 * parser's parseNewData searches the line, fills its fields from the capture groups, and can be
 * given tokens the groups must equal in order, with "*" accepting any value. A number too large
 * for its int field makes the line refused and leaves the fields as they were.
 */
#include "SkypeData.h"
#include "ErrorOf.h"
#include "PerlRegex.h"
#include "StackOfStrings.h"

#include <gtest/gtest.h>

using namespace quillon;
using namespace quillon::testbed;

// The search is not anchored at the start of the text: "#5 " before CALL is skipped. Group 0 is
// the whole match, and a group number past groupCount reads as empty rather than failing.
TEST(PerlRegexTest, SearchesAnywhereAndReadsItsGroups) {
    TPerlRegex regex("CALL (\\d+) STATUS (.+?)$");
    ASSERT_TRUE(regex.search("#5 CALL 12 STATUS RINGING"));
    EXPECT_EQ(regex.groupCount(), 2);
    EXPECT_EQ(regex.group(0), "CALL 12 STATUS RINGING");
    EXPECT_EQ(regex.group(1), "12");
    EXPECT_EQ(regex.group(2), "RINGING");
    EXPECT_EQ(regex.group(3), "");
    // "x" is not a digit, so the search fails. Group 1 then reads empty, not the "12" of the
    // earlier match.
    EXPECT_FALSE(regex.search("CALL x STATUS RINGING"));
    EXPECT_EQ(regex.group(1), "");
    // rfind(prefix, 0) == 0 only checks that the error message starts with the constructor's tag;
    // the rest of the text is left free.
    EXPECT_EQ(errorOf([] { TPerlRegex("(unclosed"); }).rfind("(TPerlRegex.Create) ", 0), 0u);
}

// Without dot-all, "." does not cross the \r\n, so A and B on separate lines do not match.
TEST(PerlRegexTest, DotAllTakesLineBreaksAndModifiersWork) {
    TPerlRegex plain("A(.*)B");
    EXPECT_FALSE(plain.search("A\r\nB"));
    TPerlRegex dotAll("A(.*)B", TPerlRegex::roDotAll);
    EXPECT_TRUE(dotAll.search("A\r\nB"));
    // The inline (?s) does what roDotAll does, and (?i) lets the lower-case pattern match "A\nB".
    TPerlRegex inline_("(?si)a.b");
    EXPECT_TRUE(inline_.search("A\nB"));
}

// Nested quantifiers against 40 a's followed by "!" backtrack heavily. The search must still
// return false rather than report a match.
TEST(PerlRegexTest, APathologicalTextEndsTheSearchWithoutAMatch) {
    TPerlRegex regex("(a+)+$");
    EXPECT_FALSE(regex.search(std::string(40, 'a') + "!"));
}

TEST(SkypeDataTest, CallStatusReadsTheCallAndItsStatus) {
    TSKD_CallStatus status;
    ASSERT_TRUE(status.parseNewData("CALL 12 STATUS RINGING"));
    EXPECT_EQ(status.callID, 12);
    EXPECT_EQ(status.status, "RINGING");
    // The tokens must equal groups 1 and 2; "RINGING" differs from "INPROGRESS", so the line is
    // refused.
    EXPECT_FALSE(status.parseNewData("CALL 12 STATUS RINGING", {"12", "INPROGRESS"}));
    EXPECT_TRUE(status.parseNewData("CALL 12 STATUS INPROGRESS", {"12", "INPROGRESS"}));
    // A VIDEO_SEND_STATUS line is left to its own parser.
    EXPECT_FALSE(status.parseNewData("CALL 5 VIDEO_SEND_STATUS STARTING"));
}

TEST(SkypeDataTest, VideoStatusAndPropertiesAreFoundInsideLongerLines) {
    TSKD_CallVideoStatus video;
    ASSERT_TRUE(video.parseNewData("CALL 5 VIDEO_SEND_STATUS STARTING"));
    EXPECT_EQ(video.callID, 5);
    EXPECT_EQ(video.status, "STARTING");

    TSKD_CallPropertyData property;
    ASSERT_TRUE(property.parseNewData("CALL 5 VIDEO_SEND_STATUS STARTING"));
    EXPECT_EQ(property.propertyName, "VIDEO_SEND_STATUS");
    EXPECT_EQ(property.propertyValue, "STARTING");
    // The leading "ALTER " is skipped by the unanchored search. The property name is SET_OUTPUT
    // and the quoted port is taken as the value.
    ASSERT_TRUE(property.parseNewData("ALTER CALL 7 SET_OUTPUT PORT=\"24152\""));
    EXPECT_EQ(property.callID, 7);
    EXPECT_EQ(property.propertyName, "SET_OUTPUT");
    EXPECT_TRUE(property.parseNewData("CALL 12 PARTNER_HANDLE anyone", {"12", "PARTNER_HANDLE", "*"}));
    EXPECT_EQ(property.propertyValue, "anyone");
    // The call id 13 does not equal the token "12". The "*" for the value does not save the line.
    EXPECT_FALSE(property.parseNewData("CALL 13 PARTNER_HANDLE anyone", {"12", "PARTNER_HANDLE", "*"}));
}

TEST(SkypeDataTest, ChatsAndStreams) {
    TSKD_ChatData chat;
    // The chat name runs up to the next space and keeps its '#', '/', '$' and ';'.
    ASSERT_TRUE(chat.parseNewData("CHAT #me/$bob;2e4e763a2fc121ed STATUS DIALOG"));
    EXPECT_EQ(chat.chatName, "#me/$bob;2e4e763a2fc121ed");
    EXPECT_EQ(chat.status, "DIALOG");
    EXPECT_FALSE(chat.parseNewData("CHATMESSAGE 77 STATUS RECEIVED"));

    TSKD_StreamData stream;
    // "bob:3" is split at the colon into the user handle and the stream number.
    ASSERT_TRUE(stream.parseNewData("APPLICATION quillonskype STATUS STREAMS bob:3"));
    EXPECT_EQ(stream.applicationName, "quillonskype");
    EXPECT_EQ(stream.userHandle, "bob");
    EXPECT_EQ(stream.streamNumber, 3);
}

TEST(SkypeDataTest, SimpleCommandTakesAnyLineWhole) {
    TSKD_SimpleCommand command;
    // Even an empty line is accepted, and the command text becomes empty.
    EXPECT_TRUE(command.parseNewData(""));
    EXPECT_EQ(command.commandText, "");
    EXPECT_TRUE(command.parseNewData("CHATMESSAGE #me/$bob;1 RECOGNIZED TEXT: \r\nWALK_FORWARD"));
    EXPECT_EQ(command.commandText, "CHATMESSAGE #me/$bob;1 RECOGNIZED TEXT: \r\nWALK_FORWARD");
    EXPECT_TRUE(command.parseNewData("CREATE APPLICATION x", {"CREATE APPLICATION x"}));
    // The token is compared whole: "xy" is refused although it starts with "x".
    EXPECT_FALSE(command.parseNewData("CREATE APPLICATION xy", {"CREATE APPLICATION x"}));
    // More tokens than groups + 1: none is compared.
    EXPECT_TRUE(command.parseNewData("anything", {"a", "b", "c"}));
}

TEST(SkypeDataTest, NumbersTooBigForTheirFieldAreRefusedAndChangeNothing) {
    TSKD_CallStatus status;
    // 2147483647 is the largest 32-bit signed int, so it fits; one more, at the next line, is
    // refused.
    ASSERT_TRUE(status.parseNewData("CALL 2147483647 STATUS RINGING"));
    EXPECT_EQ(status.callID, 2147483647);
    EXPECT_FALSE(status.parseNewData("CALL 2147483648 STATUS FINISHED"));
    EXPECT_FALSE(status.parseNewData("CALL 99999999999999999999999 STATUS FINISHED"));
    // The refused lines left both fields from the RINGING line untouched.
    EXPECT_EQ(status.callID, 2147483647);
    EXPECT_EQ(status.status, "RINGING");
    TSKD_StreamData stream;
    EXPECT_FALSE(stream.parseNewData("APPLICATION a STATUS STREAMS b:99999999999"));
}

TEST(SkypeDataTest, ParsersAreMadeByTheirClassNames) {
    for (const char* name : {"TSKD_CallStatus", "TSKD_CallVideoStatus", "TSKD_StreamData", "TSKD_ChatData",
                             "TSKD_CallPropertyData", "TSKD_SimpleCommand"}) {
        // Each listed name yields a parser whose className() returns that same name.
        EXPECT_STREQ(createSkypeData(name)->className(), name);
    }
    EXPECT_EQ(errorOf([] { createSkypeData("TSKD_Nothing"); }),
              "(createSkypeData) Unknown parser class: TSKD_Nothing");
}

TEST(StackOfStringsTest, FirstInFirstOut) {
    TStackOfStrings queue;
    std::string text = "untouched";
    // Popping an empty queue returns false and leaves the out-parameter as it was.
    EXPECT_FALSE(queue.popFromFront(text));
    EXPECT_EQ(text, "untouched");
    queue.Push("one");
    queue.Push("two");
    EXPECT_EQ(queue.getNumStrings(), 2);
    // Index 1 is the second string pushed, so getStackString counts from the oldest.
    EXPECT_EQ(queue.getStackString(1), "two");
    EXPECT_EQ(errorOf([&] { queue.getStackString(2); }),
              "(TStackOfStrings.getStackString) Invalid index: 2.");
    EXPECT_TRUE(queue.popFromFront(text));
    EXPECT_EQ(text, "one");
    EXPECT_TRUE(queue.popFromFront(text));
    EXPECT_EQ(text, "two");
    // After both pops the queue is empty, so even index 0 is invalid.
    EXPECT_FALSE(queue.validIndex(0));
}
