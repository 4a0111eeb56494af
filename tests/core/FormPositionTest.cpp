/*
 * Tests how SaveFormPosToIniFile stores a form's top, left, height and width under the form's name
 * and how LoadFormPosFromIniFile applies them back to a TFormPlacement. It covers case-insensitive
 * section lookup, a position-only load, and the rule that nothing stored leaves the designed
 * values in place.
 */
#include "FormPosition.h"
#include "IniFile.h"
#include "TempTree.h"

#include <gtest/gtest.h>

using namespace quillon;
using quillon::testbed::TempTree;

TEST(FormPositionTest, SavedGeometryComesBackAsDesignedPlacement) {
    TempTree tree;
    TIniFile ini(tree.configPath("quillon.ini"));
    SaveFormPosToIniFile("frmScriptShop", TFormPlacement{10, 20, 300, 400, TFormPlacementMode::designed},
                         ini);
    TFormPlacement placement{0, 0, 50, 60, TFormPlacementMode::screenCenter};
    // The section is looked up ignoring case, and loaded geometry switches the placement to the
    // designed mode.
    LoadFormPosFromIniFile("FRMSCRIPTSHOP", placement, ini, false);
    EXPECT_EQ(placement.mode, TFormPlacementMode::designed);
    EXPECT_EQ((std::array{placement.top, placement.left, placement.height, placement.width}),
              (std::array{10, 20, 300, 400}));

    TFormPlacement picker{1, 2, 50, 60, TFormPlacementMode::mainFormCenter};
    // With the last argument true only top and left are taken from the file; height 50 and width
    // 60 stay as passed in.
    LoadFormPosFromIniFile("frmScriptShop", picker, ini, true);
    EXPECT_EQ((std::array{picker.top, picker.left, picker.height, picker.width}),
              (std::array{10, 20, 50, 60}));
}

TEST(FormPositionTest, NothingStoredKeepsTheDesignedPlacement) {
    TempTree tree;
    TIniFile ini(tree.configPath("quillon.ini"));
    TFormPlacement designed{5, 6, 70, 80, TFormPlacementMode::designed};
    LoadFormPosFromIniFile("frmMain", designed, ini, false);
    EXPECT_EQ((std::array{designed.top, designed.left, designed.height, designed.width}),
              (std::array{5, 6, 70, 80}));

    // All four stored as 0 counts as nothing stored; a centred window only loses its offsets.
    SaveFormPosToIniFile("frmMain", TFormPlacement{}, ini);
    // Top 5 and left 6 are replaced by the stored zeros while height 70 and width 80 are kept.
    TFormPlacement centred{5, 6, 70, 80, TFormPlacementMode::screenCenter};
    LoadFormPosFromIniFile("frmMain", centred, ini, false);
    EXPECT_EQ(centred.mode, TFormPlacementMode::screenCenter);
    EXPECT_EQ((std::array{centred.top, centred.left, centred.height, centred.width}),
              (std::array{0, 0, 70, 80}));
}
