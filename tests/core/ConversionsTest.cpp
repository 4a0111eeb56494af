/*
 * Tests the text-to-number and number-to-text helpers: boolean text, locale-independent decimal
 * parsing and its integer variant, whole-number parsing, half-even rounding and range-checked
 * narrowing to 32 bits.
 */
#include "Conversions.h"
#include "QuillonError.h"

#include <gtest/gtest.h>

using namespace quillon;

TEST(BooleanTextTest, OnlyTrueInAnyCaseIsTrue) {
    for (const char* yes : {"true", "True", "TRUE", "tRuE"}) {
        EXPECT_TRUE(stringToBoolean(yes)) << yes;
    }
    // Neither a leading space nor other truthy words count as true.
    for (const char* no : {"1", "yes", "", " true", "false"}) {
        EXPECT_FALSE(stringToBoolean(no)) << no;
    }
    EXPECT_EQ(booleanToString(true), "true");
    EXPECT_EQ(booleanToString(false), "false");
}

TEST(MyValTest, ParsesFixedDecimalWhateverTheLocale) {
    EXPECT_DOUBLE_EQ(myVal("1.5"), 1.5);
    EXPECT_DOUBLE_EQ(myVal("-0.25"), -0.25);
    EXPECT_DOUBLE_EQ(myVal("+3"), 3.0);
    EXPECT_DOUBLE_EQ(myVal("2e3"), 2000.0);
    EXPECT_DOUBLE_EQ(myVal(".5"), 0.5);
    // Only a point is a decimal separator; leading spaces, inner spaces, a bare or unfinished
    // exponent and repeated signs are refused.
    for (const char* bad : {"", "1,5", "1.000,0", "abc", "1.5x", " 1", "e5", "1e", "--1", "1 000"}) {
        try {
            myVal(bad);
            ADD_FAILURE() << "accepted: [" << bad << "]";
        } catch (const EConvertError& e) {
            EXPECT_STREQ(e.what(), "(myVal) illegal string.");
        }
    }
}

TEST(MyValTest, IntegerVariantTruncatesAndChecksRange) {
    // Fractions are cut toward zero, so -2.9 gives -2.
    EXPECT_EQ(iMyVal("2.9"), 2);
    EXPECT_EQ(iMyVal("-2.9"), -2);
    EXPECT_EQ(iMyVal("2147483647"), 2147483647);
    // One past 2147483647 no longer fits 32 bits and raises ERangeError, not EConvertError.
    EXPECT_THROW(iMyVal("2147483648"), ERangeError);
    EXPECT_THROW(iMyVal("-3e10"), ERangeError);
}

TEST(StrToIntTest, AcceptsWholeNumbersOnly) {
    EXPECT_EQ(strToInt("2500"), 2500);
    EXPECT_EQ(strToInt("-1"), -1);
    EXPECT_EQ(strToInt("+7"), 7);
    // Decimals, trailing letters, hex, values past 32 bits and a lone sign are refused; the
    // message quotes the input.
    for (const char* bad : {"", "1.5", "12a", "0x10", "99999999999", "-"}) {
        try {
            strToInt(bad);
            ADD_FAILURE() << "accepted: [" << bad << "]";
        } catch (const EConvertError& e) {
            EXPECT_EQ(std::string(e.what()), "'" + std::string(bad) + "' is not a valid integer value");
        }
    }
}

TEST(RoundingTest, HalvesGoToTheEvenNeighbour) {
    // Halves go to the even neighbour: 0.5 to 0, 2.5 to 2, -2.5 to -2; 2.6 is not a half and
    // rounds to 3.
    EXPECT_EQ(roundHalfEven(0.5), 0);
    EXPECT_EQ(roundHalfEven(1.5), 2);
    EXPECT_EQ(roundHalfEven(2.5), 2);
    EXPECT_EQ(roundHalfEven(-2.5), -2);
    EXPECT_EQ(roundHalfEven(2.6), 3);
    EXPECT_EQ(SStr(int32_t{-12}), "-12");
    EXPECT_EQ(SStr(int64_t{1} << 40), "1099511627776");
    // 1 shifted left by 31 is 2147483648, one past the int32 maximum.
    EXPECT_THROW(checkedInt32(int64_t{1} << 31), ERangeError);
}
