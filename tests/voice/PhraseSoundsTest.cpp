/*
 * Checks TPhraseSounds against a fixed server listing. It covers reading tab-separated phrase and
 * phone lines, finding and describing phrases, and counting phone edits. It also covers picking
 * each phrase's closest other phrase, with a distance compared against kTooClose.
 */
#include "PhraseSounds.h"

#include <gtest/gtest.h>

using namespace quillon;

namespace {

// As the speech server tells them.
const char* const kServerText = "WALK_FORWARDS\tW AO K . F AO R W ER D Z\n"
                                "WALK_FORWARD\tW AO K . F AO R W ER D\n"
                                "TURN_LEFT\tT ER N . L EH F T\n"
                                "TURN_RIGHT\tT ER N . R AY T\n"
                                "ZORBLAX\t?\n"
                                "no tab here\n";

TEST(PhraseSoundsTest, ReadsTheServersLinesAndDescribesEachWord) {
    const TPhraseSounds sounds(kServerText);
    // Of the six lines, only "no tab here" lacks a tab, which leaves five phrases.
    ASSERT_EQ(sounds.phrases().size(), 5u) << "a line without a tab is skipped";
    const TPhraseSounds::TPhrase* walk = sounds.find("WALK_FORWARD");
    ASSERT_NE(walk, nullptr);
    EXPECT_EQ(TPhraseSounds::describe(*walk), "walk: W AO K   forward: F AO R W ER D");
    EXPECT_EQ(TPhraseSounds::describe(*sounds.find("ZORBLAX")), "zorblax: ?");
    EXPECT_EQ(sounds.find("JUMP"), nullptr);
}

TEST(PhraseSoundsTest, TheClosestOtherPhraseByPhoneEdits) {
    const TPhraseSounds sounds(kServerText);
    // Distances are edits over phone counts. WALK_FORWARDS has 10 phones and WALK_FORWARD one
    // fewer, so 1/10. TURN_LEFT's 7 phones become TURN_RIGHT's by three edits (L to R, EH to AY, F
    // dropped), so 3/7. A phrase without phones, or one not listed, gives an empty name and 1.
    const struct {
        const char* phrase;
        const char* closest;
        double distance;
    } cases[] = {
        {"WALK_FORWARDS", "WALK_FORWARD", 1.0 / 10}, // one phone added: too close
        {"TURN_LEFT", "TURN_RIGHT", 3.0 / 7},        // the engine tells these apart
        {"ZORBLAX", "", 1},                          // nothing to compare
        {"JUMP", "", 1},                             // not told
    };
    for (const auto& c : cases) {
        const TPhraseSounds::TSoundAlike closest = sounds.closestTo(c.phrase);
        EXPECT_EQ(closest.phrase, c.closest) << c.phrase;
        EXPECT_DOUBLE_EQ(closest.distance, c.distance) << c.phrase;
    }
    // Together these two checks put kTooClose at or above 1/10 and below 3/7.
    EXPECT_LE(sounds.closestTo("WALK_FORWARDS").distance, TPhraseSounds::kTooClose);
    EXPECT_GT(sounds.closestTo("TURN_LEFT").distance, TPhraseSounds::kTooClose);
}

TEST(PhraseSoundsTest, PhoneEditsCountInsertionsDeletionsAndSubstitutions) {
    using P = std::vector<std::string>;
    EXPECT_EQ(TPhraseSounds::phoneEdits(P{}, P{}), 0);
    EXPECT_EQ(TPhraseSounds::phoneEdits(P{"A", "B"}, P{}), 2);
    EXPECT_EQ(TPhraseSounds::phoneEdits(P{"K", "AE", "T"}, P{"K", "AE", "T", "S"}), 1);
    EXPECT_EQ(TPhraseSounds::phoneEdits(P{"K", "AE", "T"}, P{"B", "AE", "D"}), 2);
    // S IH T against T IH S costs two substitutions: swapping the end phones is not one edit.
    EXPECT_EQ(TPhraseSounds::phoneEdits(P{"S", "IH", "T"}, P{"T", "IH", "S"}), 2);
}

} // namespace
