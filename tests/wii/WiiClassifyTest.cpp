/*
 * Exercises TWiiClassify and the wiipatterns file helpers on binary pattern files written into a
 * temporary tree. The helpers below build such files by hand. Each file is a 1000-byte zero-padded
 * text header of six comma-separated fields. Then, for each pattern, come 6000 eight-byte doubles
 * and a 128-byte zero-padded label. The tests cover header parsing and its errors, how labels
 * become alphabetically ordered categories, classification of conformed gestures, behaviour with
 * no patterns, and a save-then-load round trip.
 */
#include "WiiClassify.h"
#include "ErrorOf.h"
#include "TempTree.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace quillon;
using namespace quillon::testbed;

namespace {

std::string header(const std::string& text) {
    std::string block = text;
    // Pads with zero bytes to the fixed 1000-byte header block. Text longer than 1000 bytes would
    // be cut.
    block.resize(1000, '\0');
    return block;
}

std::string pattern(double value, const std::string& label) {
    // Holds 6000 values of 8 bytes each, copied bit for bit, so the file holds the double's
    // in-memory bytes.
    std::string bytes(6000 * 8, '\0');
    for (size_t i = 0; i < 6000; ++i) {
        std::memcpy(&bytes[i * 8], &value, 8);
    }
    std::string field = label;
    // A label of exactly 128 characters keeps no terminating zero, and
    // ALabelOf128CharactersIsReadWhole relies on that.
    field.resize(128, '\0');
    return bytes + field;
}

// A transformed gesture whose six blocks all hold `value`.
TWiiDataConformed conformedOf(double value) {
    TWiiDataConformed conformed;
    for (auto* device : {&conformed.wiiMoteOut, &conformed.nunchakuOut}) {
        // Each of the six axis blocks gets 1000 points, giving the 6000 inputs a pattern holds.
        for (auto& axis : *device) {
            axis.assign(1000, value);
        }
    }
    conformed.numPoints = 1000;
    conformed.valid = true;
    return conformed;
}

} // namespace

TEST(WiiClassifyTest, HeaderErrors) {
    struct Case {
        std::string header;
        std::string error;
    };
    const std::string load = "(TWiiClassify.loadDataFile_binary) ";
    // The fields are, in order: version, bytes per input value, label bytes, inputs per pattern,
    // outputs per pattern and pattern count. Extra spaces, a trailing comma and an empty field are
    // accepted. A seventh non-empty field or a missing field is rejected.
    const Case cases[] = {
        {"1.0, 8, 128, 6000, 1, 0", "(no error)"},
        {" 1.0 ,  8 , 128,6000, 1 , 0 ", "(no error)"},
        {"1.0, 8, 128, 6000, 1, 0,", "(no error)"},
        {"1.0, 8,, 128, 6000, 1, 0", "(no error)"},
        {"1.0, 8, 128, 6000, 1, 0, x",
         load + "Incorrect number of fields in header: 1.0, 8, 128, 6000, 1, 0, x."},
        {"1.0, 8, 128, 6000, 1", load + "Incorrect number of fields in header: 1.0, 8, 128, 6000, 1."},
        {"2.0, 8, 128, 6000, 1, 0",
         load + "Version of data file(2.0) does not match current version number: 1.0."},
        {"1.0, 4, 128, 6000, 1, 0",
         load + "Size of Input fields in data file(4) does not match the current size: 8."},
        {"1.0, 8, 64, 6000, 1, 0",
         load + "Size of Output label in data file(64) does not match the current size: 128."},
        {"1.0, 8, 128, 600, 1, 0",
         load + "Number of input fields in data file(600) does not match the current number: 6000."},
        {"1.0, 8, 128, 6000, 2, 0",
         load + "Number of output fields in data file(2) does not match the current number: 1."},
    };
    TempTree tree;
    for (const Case& c : cases) {
        tree.write(tree.userPath("p.dat"), header(c.header));
        EXPECT_EQ(errorOf([&] {
                      TWiiClassify classifier(tree.userPath("p.dat"));
                      // A header with a pattern count of 0 loads no categories.
                      EXPECT_EQ(classifier.categories().getCategoryCount(), 0);
                  }),
                  c.error == "(no error)" ? c.error : c.error + "\r\n(" + tree.userPath("p.dat") + ")")
            << c.header;
    }
    // Conversion comes before the version check.
    tree.write(tree.userPath("p.dat"), header("9.9, eight, 128, 6000, 1, 0"));
    // The message names the field that failed to convert, even though the version 9.9 would also
    // have failed.
    EXPECT_NE(errorOf([&] { TWiiClassify(tree.userPath("p.dat")); }).find("eight"), std::string::npos);
    // A missing file is not an error, and nothing is loaded.
    EXPECT_EQ(errorOf([&] { TWiiClassify(tree.userPath("none.dat")); }), "(no error)");
    // The header promises two patterns, but only one follows.
    tree.write(tree.userPath("p.dat"), header("1.0, 8, 128, 6000, 1, 2") + pattern(0.5, "wave"));
    EXPECT_EQ(errorOf([&] { TWiiClassify(tree.userPath("p.dat")); }),
              load + "The file ends within pattern 2 of 2.\r\n(" + tree.userPath("p.dat") + ")");
}

TEST(WiiClassifyTest, CategoriesFollowTheNamesInAlphabeticalOrder) {
    TempTree tree;
    // Four patterns carry three names, because wave and Wave fold into one category.
    tree.write(tree.userPath("p.dat"), header("1.0, 8, 128, 6000, 1, 4") + pattern(0.1, "wave") +
                                           pattern(0.5, "punch") + pattern(0.9, "Circle") +
                                           pattern(0.2, "Wave"));
    TWiiClassify classifier(tree.userPath("p.dat"));
    ASSERT_EQ(classifier.categories().getCategoryCount(), 3);
    // Ordering ignores case, giving Circle, punch, wave. The merged category keeps the spelling
    // read first, wave.
    EXPECT_EQ(classifier.IDToCategory(0), "Circle");
    EXPECT_EQ(classifier.IDToCategory(1), "punch");
    EXPECT_EQ(classifier.IDToCategory(2), "wave");
    // Both wave patterns count as examples of category 2.
    EXPECT_EQ(classifier.categories().exampleCount(2), 2);
    // Lookup by name ignores case too.
    EXPECT_EQ(classifier.categories().categoryToID("WAVE"), 2);
    EXPECT_EQ(errorOf([&] { classifier.categories().categoryToID("kick"); }),
              "(TWiiOutputCategoryManager.categoryToID) Category not found: kick.");
    EXPECT_EQ(errorOf([&] { classifier.IDToCategory(3); }),
              "(TWiiOutputCategoryManager.IDToCategory) Invalid Category ID: 3.");

    TPNNValueTypeArray activations;
    std::string name;
    // 0.52 lies closest to the punch patterns at 0.5. The activations come back one per category,
    // indexed by category ID, so punch is at 1.
    classifier.classify(conformedOf(0.52), activations, name);
    EXPECT_EQ(name, "punch");
    ASSERT_EQ(activations.size(), 3u);
    EXPECT_DOUBLE_EQ(classifier.getOutputActivationForCategory("Punch"), activations[1]);
    // 0.14 lies between the two wave patterns at 0.1 and 0.2.
    classifier.classify(conformedOf(0.14), activations, name);
    EXPECT_EQ(name, "wave");

    TWiiDataConformed invalid = conformedOf(0.5);
    // Removing one point from one block leaves 5999 inputs, which classify rejects before
    // comparing.
    invalid.nunchakuOut[2].pop_back();
    EXPECT_EQ(errorOf([&] { classifier.classify(invalid, activations, name); }),
              "(TWiiClassify.Classify) Incorrect number of data fields found in transformed data pattern.  "
              "Expected "
              "# 6000 but found # 5999.");
}

TEST(WiiClassifyTest, ALabelOf128CharactersIsReadWhole) {
    TempTree tree;
    const std::string longName(128, 'g');
    tree.write(tree.userPath("p.dat"), header("1.0, 8, 128, 6000, 1, 1") + pattern(0.5, longName));
    TWiiClassify classifier(tree.userPath("p.dat"));
    EXPECT_EQ(classifier.IDToCategory(0), longName);
}

TEST(WiiClassifyTest, WithoutPatternsClassifyingSaysThereAreNoneAndWhere) {
    TempTree tree;
    std::string shown;
    // The callback receives the not-found notice during construction. Passing nullptr instead, as
    // below, is also accepted.
    TWiiClassify missing(tree.userPath("missing.dat"), [&](const std::string& text) { shown = text; });
    EXPECT_EQ(shown, "WiiMote accelerometer pattern file not found.  No patterns loaded.");
    TPNNValueTypeArray activations;
    std::string name;
    const std::string none =
        "(TWiiClassify.Classify) There are no gesture patterns to compare the gesture with: ";
    EXPECT_EQ(errorOf([&] { missing.classify(conformedOf(0.5), activations, name); }),
              none + tree.userPath("missing.dat") + " does not exist. Record gestures first.");
    tree.write(tree.userPath("empty.dat"), header("1.0, 8, 128, 6000, 1, 0"));
    TWiiClassify empty(tree.userPath("empty.dat"), nullptr);
    // A missing file and an empty file end the same message differently.
    EXPECT_EQ(errorOf([&] { empty.classify(conformedOf(0.5), activations, name); }),
              none + tree.userPath("empty.dat") + " holds none. Record gestures first.");
}

TEST(WiiClassifyTest, PatternsFilesRoundTrip) {
    TempTree tree;
    TDynamicWiiNeuralNetPatternsArray patterns{{TPNNValueTypeArray(6000, 0.25), "lift"},
                                               {TPNNValueTypeArray(6000, -1.5), "shake"}};
    patterns[1].inputs[5999] = 7.0;
    wiipatterns::saveDataFile_binary(patterns, tree.userPath("p.dat"));
    const std::string bytes = tree.read(tree.userPath("p.dat"));
    // The size is 1000 header bytes plus, per pattern, 6000 × 8 = 48000 input bytes and 128 label
    // bytes.
    EXPECT_EQ(bytes.size(), 1000u + 2 * (48000 + 128));
    // The header is written as text with a pattern count of 2, followed by zero padding.
    EXPECT_EQ(bytes.substr(0, 25), std::string("1.0, 8, 128, 6000, 1, 2\0\0", 25));
    const TDynamicWiiNeuralNetPatternsArray loaded = wiipatterns::loadDataFile_binary(tree.userPath("p.dat"));
    ASSERT_EQ(loaded.size(), 2u);
    EXPECT_EQ(loaded[1].label, "shake");
    // The last input, set to 7.0, survives too, so whole input arrays round-trip.
    EXPECT_EQ(loaded[1].inputs, patterns[1].inputs);
    EXPECT_EQ(errorOf([&] {
                  // Saving checks each pattern's input count against 6000.
                  wiipatterns::saveDataFile_binary({{TPNNValueTypeArray(3), "x"}}, tree.userPath("q.dat"));
              }),
              "(TWiiClassify.saveDataFile_binary) A pattern of \"x\" has 3 inputs instead of 6000.");
}
