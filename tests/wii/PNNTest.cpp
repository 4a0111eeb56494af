/*
 * Checks the TPNNSepVar_Classify classifier, which is built from an input count and a class count.
 * The tests cover learning patterns per class and the class activations that classify computes.
 * They also cover how ties, empty nets and far-away patterns resolve, how stored output values
 * become class IDs, and the exact error texts for bad sizes and IDs. Each test builds its own net
 * and fixes sigma before classifying.
 */
#include "ErrorOf.h"
#include "PNNSepVar_Classify.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace quillon;
using namespace quillon::testbed;

namespace {

// A one-input pattern whose kernel value for the case 0 with sigma 1 is `kernel`.
TPNNValueTypeArray atKernel(double kernel) {
    // Solves exp(-d²) = kernel for d with sigma 1. For example, kernel 0.2 gives d = sqrt(-ln 0.2)
    // ≈ 1.269, so a case at 0 scores 0.2 against this pattern.
    return {std::sqrt(-std::log(kernel))};
}

} // namespace

TEST(PNNTest, AnIdenticalPatternHasKernelOne) {
    TPNNSepVar_Classify net(3, 2);
    net.setAllSigmaValues(1.0);
    net.learn({1, 2, 3}, 0);
    net.learn({50, 2, 3}, 1);
    EXPECT_EQ(net.classify({{1, 2, 3}, {-1.0}}), 0);
    // The far pattern is 49 away on one input, so its kernel falls below the floor and counts as
    // 1e-40. Each activation is its class's value over the sum of all classes, here 1 / (1 +
    // 1e-40).
    EXPECT_DOUBLE_EQ(net.getOutputActivation(0), 1.0 / (1.0 + 1e-40));
    EXPECT_DOUBLE_EQ(net.getOutputActivation(1), 1e-40 / (1.0 + 1e-40));
}

TEST(PNNTest, FarPatternsAreFlooredAndTiesGoToTheLowestClass) {
    TPNNSepVar_Classify net(6000, 3);
    net.setAllSigmaValues(3.0);
    net.learn(TPNNValueTypeArray(6000, 1.0), 2);
    net.learn(TPNNValueTypeArray(6000, -1.0), 1);
    // D = 6000 / 9 = 666.7 for both: every kernel is floored, classes 1 and 2 tie.
    EXPECT_EQ(net.classify({TPNNValueTypeArray(6000, 0.0), {-1.0}}), 1);
    // Class 0 has no patterns, so it scores exactly 0 rather than the floor.
    EXPECT_EQ(net.getOutputActivation(0), 0.0);
    EXPECT_DOUBLE_EQ(net.getOutputActivation(1), 0.5);
    EXPECT_DOUBLE_EQ(net.getOutputActivation(2), 0.5);
}

TEST(PNNTest, AClassActivationIsTheMeanKernelOfItsPatterns) {
    TPNNSepVar_Classify net(1, 2);
    net.setAllSigmaValues(1.0);
    net.learn(atKernel(0.2), 0);
    net.learn(atKernel(0.4), 0);
    net.learn(atKernel(0.3), 1);
    net.classify({{0.0}, {-1.0}});
    // Class 0 averages 0.2 and 0.4 to 0.3, and class 1 has 0.3 alone. Normalising 0.3 and 0.3
    // gives 0.5 each, whereas a sum instead of a mean would have given 0.6 against 0.3.
    EXPECT_NEAR(net.getOutputActivation(0), 0.5, 1e-12);
    EXPECT_NEAR(net.getOutputActivation(1), 0.5, 1e-12);
    // classCounts holds the number of patterns learned for each class.
    EXPECT_EQ(net.classCounts, (std::vector<int32_t>{2, 1}));
}

TEST(PNNTest, AStoredClassValueIsTruncatedAfterAddingATenth) {
    TPNNSepVar_Classify net(1, 4);
    // store takes a raw output value: 2.95 + 0.1 = 3.05, which truncates to class 3.
    net.store({{0.0}, {2.95}});
    // 2.85 + 0.1 = 2.95, which truncates to class 2.
    net.store({{5.0}, {2.85}});
    net.classify({{0.0}, {-1.0}});
    EXPECT_EQ(net.winner, 3);
    net.classify({{5.0}, {-1.0}});
    EXPECT_EQ(net.winner, 2);
}

TEST(PNNTest, WithoutClassesThereIsNoWinner) {
    TPNNSepVar_Classify net(6000, 0);
    // With zero classes, classify returns -1 instead of a class ID.
    EXPECT_EQ(net.classify({TPNNValueTypeArray(6000, 0.0), {-1.0}}), -1);
}

TEST(PNNTest, Errors) {
    EXPECT_EQ(errorOf([] { TPNNSepVar_Classify(6000, 10001); }),
              "(TPNNSepVar_Classify.Create) Max class ID is greater than 10000.");
    // 10000 is the largest max class ID that is accepted.
    EXPECT_EQ(errorOf([] { TPNNSepVar_Classify(6000, 10000); }), "(no error)");
    EXPECT_EQ(errorOf([] { TPNNSepVar_Classify(6000, -1); }),
              "(TPNNSepVar_Classify.Create) Max class ID must not be less than 0.");
    TPNNSepVar_Classify net(2, 2);
    EXPECT_EQ(errorOf([&] { net.learn({1.0}, 0); }),
              "(TPNNSepVar_Classify.learn) Incorrect number of inputs.  Found (1), expected: 2.");
    EXPECT_EQ(errorOf([&] {
                  net.learn({1.0, 2.0}, -1);
              }),
              "(TPNNSepVar_Classify.validateClassID) Class ID(-1) must not be less than 0.");
    EXPECT_EQ(errorOf([&] {
                  net.learn({1.0, 2.0}, 2);
              }),
              "(TPNNSepVar_Classify.validateClassID) Class ID(2) is greater than or equal to the specified "
              "max class "
              "ID: 2.");
    // The learns rejected above stored nothing.
    EXPECT_EQ(net.patternCount(), 0u);
    EXPECT_EQ(
        errorOf([&] {
            net.classify({{1.0}, {-1.0}});
        }),
        "(TPNNSepVar.evaluateInput) length of the input vector (1) does not match the network's size(2).");
    EXPECT_EQ(errorOf([&] {
                  net.classify({{1.0, 2.0}, {}});
              }),
              "(TPNNSepVar.evaluateOutput) length of the Output vector (0) is not the expected singular "
              "class ID as "
              "expected for CLASSIFICATION networks.");
    // Index 2 is out of range for a net with two classes.
    EXPECT_EQ(errorOf([&] { net.getOutputActivation(2); }), "(TPNNSepVar_Classify)");
    EXPECT_EQ(errorOf([&] {
                  net.store({{1.0, 2.0}, {0.0, 1.0}});
              }),
              "(TPNNet.store) A case of 2 inputs and 2 outputs does not fit the network's 2 and 1.");
    EXPECT_EQ(net.patternCount(), 0u);
}

TEST(PNNTest, EachPatternIsHeldOnce) {
    TPNNSepVar_Classify net(6000, 1);
    TPNNValueTypeArray inputs(6000, 0.25);
    net.learn(inputs, 0);
    // Changing the caller's array after learn leaves the stored pattern as it was.
    inputs[0] = 9.0;
    EXPECT_EQ(net.patternInputs(0)[0], 0.25);
    // Each pattern takes 6000 inputs plus one output slot, all stored as doubles.
    EXPECT_EQ(net.bytesPerPattern(), 6001 * sizeof(double));
    // learn wrote class 0 as the output value 0.0.
    EXPECT_EQ(net.patternOutputs(0)[0], 0.0);
}
