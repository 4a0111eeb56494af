/*
 * Builds classification on top of the separate-sigma network. learn checks a case's width and
 * class ID, stores the case with the class ID as its single output, and counts it for that class.
 * classify runs the base evaluation: the per-pattern step adds each kernel value to its class's
 * output, and the final step scales each class by its prior over its pattern count, normalises the
 * outputs to sum 1 and picks the winner. priors and classCounts are sized by the class count and
 * indexed by class ID.
 */
#include "PNNSepVar_Classify.h"

#include "Conversions.h"
#include "QuillonError.h"

namespace quillon {

namespace {

constexpr int32_t kMaxClassID = 10000;
constexpr double kTotalFloor = 1e-40;

// Rejects a class count outside 0..10000 before the base constructor uses it as the output count.
// A count of 0 is allowed and gives a network with no classes.
int32_t checkedClassCount(int32_t maxClassID) {
    if (maxClassID < 0) {
        throw EQuillonError("(TPNNSepVar_Classify.Create) Max class ID must not be less than 0.");
    }
    if (maxClassID > kMaxClassID) {
        throw EQuillonError("(TPNNSepVar_Classify.Create) Max class ID is greater than 10000.");
    }
    return maxClassID;
}

} // namespace

// classCount becomes numOutputs, so valid class IDs run from 0 to classCount-1. Every prior starts
// at 1, which makes each class's activation the plain mean of its kernel values.
TPNNSepVar_Classify::TPNNSepVar_Classify(int32_t numInputs, int32_t classCount)
    : TPNNSepVar(false, checkedClassCount(classCount), numInputs), maxClassID(classCount),
      priors(static_cast<size_t>(classCount), 1.0), classCounts(static_cast<size_t>(classCount), 0) {}

void TPNNSepVar_Classify::validateClassID(int32_t id) const {
    if (id < 0) {
        throw EQuillonError("(TPNNSepVar_Classify.validateClassID) Class ID(" + SStr(id) +
                            ") must not be less than 0.");
    }
    // Example: with 5 classes, IDs 0 to 4 pass and ID 5 is refused.
    if (id >= numOutputs) {
        throw EQuillonError("(TPNNSepVar_Classify.validateClassID) Class ID(" + SStr(id) +
                            ") is greater than or equal to the specified max class ID: " + SStr(numOutputs) +
                            ".");
    }
}

void TPNNSepVar_Classify::learn(const TPNNValueTypeArray& inputs, int32_t classID) {
    if (inputs.size() != static_cast<size_t>(numInputs)) {
        throw EQuillonError("(TPNNSepVar_Classify.learn) Incorrect number of inputs.  Found (" +
                            SStr(static_cast<int64_t>(inputs.size())) + "), expected: " + SStr(numInputs) +
                            ".");
    }
    validateClassID(classID);
    // The class ID is stored as a double, the one output value a classification case has.
    store(TNetDataVector{inputs, {static_cast<double>(classID)}});
    // Safe to index because validateClassID limited classID to the size of classCounts.
    ++classCounts[static_cast<size_t>(classID)];
}

int32_t TPNNSepVar_Classify::classify(const TNetDataVector& data) {
    evaluatePattern(data);
    // Stays -1 when there are no outputs, because the prep step reset it and the final loop never
    // runs.
    return winner;
}

double TPNNSepVar_Classify::getOutputActivation(int32_t i) const {
    if (i < 0 || static_cast<size_t>(i) >= outputs.size()) {
        throw EQuillonError("(TPNNSepVar_Classify)");
    }
    return outputs[static_cast<size_t>(i)];
}

void TPNNSepVar_Classify::doPreTrainingCaseLoopPrep() {
    winner = -1;
}

void TPNNSepVar_Classify::doPerPatternOutputCalc(size_t pattern, double activation) {
    // Trunc(value + 0.1): a class value a little below a whole number still counts for it.
    const double classValue = patternOutputs_[pattern] + 0.1;
    // Values outside the class range are skipped. Example: a stored 2.95 becomes 3.05 and counts
    // for class 3.
    if (classValue >= 0.0 && classValue < static_cast<double>(outputs.size())) {
        outputs[static_cast<size_t>(classValue)] += activation;
    }
}

void TPNNSepVar_Classify::doFinalOutputCalc() {
    for (size_t c = 0; c < outputs.size(); ++c) {
        // Example: a class with 4 patterns, a summed activation of 2.0 and prior 1 becomes 0.5. A
        // class with no patterns keeps its sum of 0.
        if (classCounts[c] >= 1 && priors[c] >= 0.0) {
            outputs[c] = outputs[c] * priors[c] / classCounts[c];
        }
    }
    double total = 0.0;
    for (const double output : outputs) {
        total += output;
    }
    // Keeps the division below finite when every class sum is 0, for instance with no stored
    // patterns.
    if (total < kTotalFloor) {
        total = kTotalFloor;
    }
    double best = -1.0;
    winner = -1;
    for (size_t c = 0; c < outputs.size(); ++c) {
        outputs[c] /= total;
        // The strict > keeps the lowest ID among ties. best starts at -1, so the first class wins
        // even with an activation of 0.
        if (outputs[c] > best) {
            best = outputs[c];
            winner = static_cast<int32_t>(c);
        }
    }
}

void TPNNSepVar_Classify::doComputeDerivatives() {}

void TPNNSepVar_Classify::doTrialError() {}

void TPNNSepVar_Classify::doTrialErrorCleanup() {
    TPNNSepVar::doTrialErrorCleanup();
}

} // namespace quillon
