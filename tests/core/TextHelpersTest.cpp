/*
 * Table-driven tests of the string helpers: plain, single and quote-aware splitting, joining and
 * searching arrays, 1-based ScanF positions, tag extraction, replacement and cleanup, and
 * inputExcerpt, which shortens and escapes text for messages.
 */
#include "TextHelpers.h"
#include "QuillonError.h"

#include <gtest/gtest.h>

using namespace quillon;
using Strings = TDynamicStringArray;

TEST(SplitTest, TokenisesTrimsAndDropsAsFormatsExpect) {
    struct Case {
        std::string input;
        char delimiter;
        bool keepEmpty;
        Strings expected;
    };
    // Tokens are trimmed. keepEmpty keeps empty inner and leading tokens, but a trailing delimiter
    // adds none ("a,b," gives two). "," alone gives one empty token, and "" gives none.
    for (const Case& c : std::vector<Case>{{"a, ,b", ',', true, {"a", "", "b"}},
                                           {"a, ,b", ',', false, {"a", "b"}},
                                           {"a,b,", ',', true, {"a", "b"}},
                                           {",a", ',', true, {"", "a"}},
                                           {"a,,b", ',', true, {"a", "", "b"}},
                                           {"", ',', true, {}},
                                           {"  x\t|  y |", '|', false, {"x", "y"}},
                                           {"no delimiter ", ',', true, {"no delimiter"}},
                                           {",", ',', true, {""}}}) {
        EXPECT_EQ(Split(c.input, c.delimiter, c.keepEmpty), c.expected) << "input: [" << c.input << "]";
    }
}

TEST(SplitOnceTest, FindsSeparatorIgnoringCaseAndTrims) {
    // The separator matches ignoring case on either side, and the split happens at its first
    // occurrence, so "a=b=c" keeps "b=c". Passing false keeps the spaces. A missing separator
    // returns the whole text with an empty second part.
    EXPECT_EQ(SplitOnce("Key: value", ": ", true), std::make_pair(std::string("Key"), std::string("value")));
    EXPECT_EQ(SplitOnce("KEY: x", "key: ", true).second, "x");
    EXPECT_EQ(SplitOnce("item: x", "ITEM: ", true).second, "x");
    EXPECT_EQ(SplitOnce("  a=b=c  ", "=", true), std::make_pair(std::string("a"), std::string("b=c")));
    EXPECT_EQ(SplitOnce(" a = b ", "=", false), std::make_pair(std::string(" a "), std::string(" b ")));
    EXPECT_EQ(SplitOnce("no separator", "=", true),
              std::make_pair(std::string("no separator"), std::string()));
    EXPECT_EQ(SplitOnce("ends with=", "=", true), std::make_pair(std::string("ends with"), std::string()));
}

TEST(SplitObeyQuotedStringsTest, KeepsDelimitersInsideQuotesAndDropsEmptyTokens) {
    // Quoted delimiters do not split. Passing true keeps the quote characters. Empty tokens are
    // dropped, so "\"\"" gives nothing. Tokens are not trimmed, and an unclosed quote runs to the
    // end of the input.
    EXPECT_EQ(SplitObeyQuotedStrings("a,\"b,c\",,d", ',', false, '"'), (Strings{"a", "b,c", "d"}));
    EXPECT_EQ(SplitObeyQuotedStrings("a,\"b,c\",,d", ',', true, '"'), (Strings{"a", "\"b,c\"", "d"}));
    EXPECT_EQ(SplitObeyQuotedStrings(" a , b ", ',', false, '"'), (Strings{" a ", " b "}));
    EXPECT_EQ(SplitObeyQuotedStrings("\"\"", ',', false, '"'), Strings{});
    EXPECT_EQ(SplitObeyQuotedStrings("x \"unclosed, y", ' ', false, '"'), (Strings{"x", "unclosed, y"}));
}

TEST(ArrayHelpersTest, JoinAppendSortAndFind) {
    EXPECT_EQ(implode({"a", "b", "c"}, " | "), "a | b | c");
    EXPECT_EQ(implode({}, ", "), "");
    EXPECT_EQ(appendStringArrays({"a"}, {"b", "c"}), (Strings{"a", "b", "c"}));
    EXPECT_EQ(stringToStringArray("x"), Strings{"x"});
    // Ordering ignores case, and here "A" comes before "a".
    EXPECT_EQ(sortStringArray({"b", "A", "a", "C"}), (Strings{"A", "a", "b", "C"}));
    // The third argument set to true makes the search case-sensitive, so "WALK" no longer finds
    // "walk".
    EXPECT_EQ(findStringInStringArray("WALK", {"run", "walk"}, false), 1);
    EXPECT_EQ(findStringInStringArray("WALK", {"run", "walk"}, true), -1);
    // inArrayNdx returns the first matching index. inArray compares with case.
    EXPECT_EQ(inArrayNdx("b", {"a", "b", "b"}), 1);
    EXPECT_FALSE(inArray("B", {"a", "b"}));
}

TEST(SearchTest, StartsWithAndScanF) {
    EXPECT_TRUE(StartsWith("item: x", "ITEM: ", false));
    EXPECT_FALSE(StartsWith("item: x", "ITEM: ", true));
    EXPECT_FALSE(StartsWith("it", "item", false));
    EXPECT_TRUE(StartsWith("anything", "", true));

    // ScanF positions are 1-based, and 0 means not found. A negative start finds "B" at 4 where a
    // positive start did not.
    EXPECT_EQ(ScanF("b", "abcb", 1), 2);
    EXPECT_EQ(ScanF("b", "abcb", 3), 4);
    EXPECT_EQ(ScanF("B", "abcb", 1), 0);
    EXPECT_EQ(ScanF("B", "abcb", -3), 4);
    EXPECT_EQ(ScanF("x", "abc", 10), 0);
    // An empty pattern gives 0, and a start of zero throws.
    EXPECT_EQ(ScanF("", "abc", 1), 0);
    EXPECT_THROW(
        {
            try {
                ScanF("a", "abc", 0);
            } catch (const EQuillonError& e) {
                EXPECT_STREQ(e.what(), "(ScanF) startPos can not be zero.");
                throw;
            }
        },
        EQuillonError);
    EXPECT_TRUE(isStringInString("BC", "abc", false));
    EXPECT_FALSE(isStringInString("BC", "abc", true));
}

TEST(ExtractFieldTest, FindsTagsIgnoringCase) {
    const std::string html = "<html><BODY>hi</body>";
    // Tags match ignoring case. Passing true keeps the tags in the result. Empty content, or a
    // missing opening or closing tag, gives "". Starting at 4 skips the first "<i>", so the next
    // pair yields "2".
    EXPECT_EQ(ExtractField(html, "<BODY>", "</BODY>", false, 1), "hi");
    EXPECT_EQ(ExtractField(html, "<BODY>", "</BODY>", true, 1), "<BODY>hi</body>");
    EXPECT_EQ(ExtractField("<a></a>", "<a>", "</a>", false, 1), "");
    EXPECT_EQ(ExtractField(html, "<p>", "</p>", false, 1), "");
    EXPECT_EQ(ExtractField(html, "<body>", "</nope>", false, 1), "");
    EXPECT_EQ(ExtractField("<i>1</i><i>2</i>", "<i>", "</i>", false, 4), "2");
}

TEST(RewritingTest, ReplaceAndClean) {
    EXPECT_EQ(ReplaceString("Walk WALK walk", "walk", "run"), "run run run");
    // Replacement ignores case and runs left to right without overlap: "aaa" with "aa" gives "ba".
    // An empty search string leaves the text unchanged.
    EXPECT_EQ(ReplaceString("aaa", "aa", "b"), "ba");
    EXPECT_EQ(ReplaceString("abc", "", "x"), "abc");
    EXPECT_EQ(ReplaceCharWithString("4.0.0.3a", '.', "%2E"), "4%2E0%2E0%2E3a");
    // Runs of spaces shrink to one space but tabs stay. alphaOnly keeps letters and spaces only.
    // trim strips control bytes such as 0x01. upperCase leaves the non-ASCII UTF-8 bytes
    // untouched.
    EXPECT_EQ(removeContiguousSpaces("a   b \t  c"), "a b \t c");
    EXPECT_EQ(alphaOnly("Walk_Forward 2!"), "WalkForward ");
    EXPECT_EQ(trim("\t\r\n x y \x01"), "x y");
    EXPECT_EQ(upperCase("ab\xC3\xA9z"), "AB\xC3\xA9Z");
}

TEST(InputExcerptTest, ShowsAtMostALimitOfTheTextWithControlBytesEscaped) {
    struct Case {
        std::string text;
        size_t limit;
        std::string expected;
    };
    const std::string euro = "\xE2\x82\xAC";
    for (const Case& c : std::vector<Case>{
             {"plain line", 200, "plain line"},
             {"", 200, ""},
             {"a\r\nb\tc", 200, "a\\r\\nb\\tc"},
             {std::string("nul\0end", 7), 200, "nul\\x00end"},
             {"\x1b[31mred\x7f", 200, "\\x1b[31mred\\x7f"},
             {"csi\xC2\x9B"
              "2J",
              200, "csi\\u009b2J"},
             {"caf\xC3\xA9", 200, "caf\xC3\xA9"},
             {"abcdefgh", 5, "abcde... (3 more bytes)"},
             {"ab" + euro + "cd", 4, "ab... (5 more bytes)"},
             {euro + euro, 3, euro + "... (3 more bytes)"},
         }) {
        EXPECT_EQ(inputExcerpt(c.text, c.limit), c.expected) << "text: [" << c.text << "]";
    }
    // The default limit keeps the excerpt of a 20 MB input under 250 bytes.
    const std::string huge(20'000'000, 'X');
    EXPECT_LT(inputExcerpt(huge).size(), 250u);
}
