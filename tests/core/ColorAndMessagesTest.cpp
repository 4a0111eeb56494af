/*
 * Tests the colour-name table in both directions, the fixed texts for shell and socket error
 * codes, and the area of a rectangle.
 */
#include "ColorTable.h"
#include "QuillonError.h"
#include "SystemMessages.h"

#include <gtest/gtest.h>

using namespace quillon;

TEST(ColorTableTest, NamesAreExactAndSharedValuesGiveTheLaterName) {
    // Values put red in the low byte: clRed is 0x0000FF.
    EXPECT_EQ(stringToColor("clRed"), 0x0000FFu);
    EXPECT_EQ(stringToColor("clSkyBlue"), 0xF0CAA6u);
    EXPECT_EQ(stringToColor("clMedGray"), 0xA4A0A0u);
    EXPECT_EQ(TColorToLabel(0x808080), "clGray");
    EXPECT_EQ(TColorToLabel(0xC0C0C0), "clSilver");
    EXPECT_EQ(TColorToLabel(0), "clBlack");
    // Each of these names round-trips through its value.
    for (const char* name :
         {"clAqua", "clCream", "clFuchsia", "clGreen", "clLime", "clMaroon", "clMoneyGreen", "clNavy",
          "clOlive", "clPurple", "clTeal", "clWhite", "clYellow", "clBlue"}) {
        EXPECT_EQ(TColorToLabel(stringToColor(name)), name);
    }
    try {
        // Names match only in exact case.
        stringToColor("clred");
        ADD_FAILURE();
    } catch (const EQuillonError& e) {
        EXPECT_STREQ(e.what(), "(stringToColor) Invalid color name: clred");
    }
    try {
        TColorToLabel(0x123456);
        ADD_FAILURE();
    } catch (const EQuillonError& e) {
        // The unknown value is printed in decimal: 0x123456 is 1193046.
        EXPECT_STREQ(e.what(), "(TColorToLabel) Unknown TColor value: 1193046.");
    }
}

TEST(SystemMessagesTest, KnownCodesAndFallbacks) {
    EXPECT_EQ(ShellExecuteError(2), "The specified file was not found.");
    EXPECT_EQ(ShellExecuteError(32), "The specified dynamic-link library was not found.");
    // Codes without a text fall back to a fixed message; 42 here gives No error.
    EXPECT_EQ(ShellExecuteError(42), "No error.");
    EXPECT_EQ(socketErrorToString(0), "GENERAL socket error.");
    EXPECT_EQ(socketErrorToString(6), "Socket LOOKUP error.");
    EXPECT_EQ(socketErrorToString(7), "Unknown socket error.");
    EXPECT_EQ(socketErrorToString(-1), "Unknown socket error.");
    // (110-10) times (45-20) gives 2500; 100000 squared exceeds 32 bits, so the area is 64-bit.
    EXPECT_EQ(areaOfRect(TRect{10, 20, 110, 45}), 2500);
    EXPECT_EQ(areaOfRect(TRect{0, 0, 100000, 100000}), 10000000000LL);
}
