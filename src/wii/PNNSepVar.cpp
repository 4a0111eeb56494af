/*
 * Evaluates one case against every stored pattern. evaluatePattern checks the case's sizes, then
 * for each pattern takes the squared distance with each input scaled by 1/sigma, turns it into a
 * kernel value exp(-D) with a lower floor, and passes that value to the subclass through
 * doPerPatternOutputCalc; doFinalOutputCalc then finishes the outputs. setAllSigmaValues keeps
 * sigmas and the inverse sigmas in step, and the distance loop reads only the inverses.
 */
#include "PNNSepVar.h"

#include "Conversions.h"
#include "QuillonError.h"

#include <cmath>

namespace quillon {

namespace {

// Lower bound for a pattern's kernel value. exp(-D) underflows to 0 once D is above about 745, and
// this floor keeps every pattern's contribution positive.
constexpr double kActivationFloor = 1e-40;

// Squared distance of two vectors, each difference scaled by its inverse sigma. Several partial sums
// may be kept at once (the reduction clause), which lets the compiler use vector registers.
double scaledSquaredDistance(const double* x, const double* p, const double* inverseSigma, size_t n) {
    double sum = 0.0;
#pragma omp simd reduction(+ : sum)
    for (size_t k = 0; k < n; ++k) {
        // Example: x=3, p=1 and sigma=2 give an inverse of 0.5 and d=1, so this input adds 1 to
        // the sum.
        const double d = (x[k] - p[k]) * inverseSigma[k];
        sum += d * d;
    }
    return sum;
}

} // namespace

// A negative input count gives no sigmas. Every sigma and its inverse start at 1, so an untouched
// network uses plain squared Euclidean distance.
TPNNSepVar::TPNNSepVar(bool isVector, int32_t outputCount, int32_t inputCount)
    : TPNNet(isVector, outputCount, inputCount),
      sigmas(static_cast<size_t>(inputCount > 0 ? inputCount : 0), 1.0), inverseSigmas_(sigmas.size(), 1.0) {}

void TPNNSepVar::setAllSigmaValues(double sigma) {
    // Writing to the public sigmas directly does not update inverseSigmas_, and the distance loop
    // reads only inverseSigmas_.
    for (size_t k = 0; k < sigmas.size(); ++k) {
        sigmas[k] = sigma;
        inverseSigmas_[k] = 1.0 / sigma;
    }
}

void TPNNSepVar::evaluatePattern(const TNetDataVector& data) {
    if (data.inputs.size() != static_cast<size_t>(numInputs)) {
        throw EQuillonError("(TPNNSepVar.evaluateInput) length of the input vector (" +
                            SStr(static_cast<int64_t>(data.inputs.size())) +
                            ") does not match the network's size(" + SStr(numInputs) + ").");
    }
    // A classification case carries exactly one output, its class ID, whatever numOutputs is.
    if (!outputIsVector && data.outputs.size() != 1) {
        throw EQuillonError(
            "(TPNNSepVar.evaluateOutput) length of the Output vector (" +
            SStr(static_cast<int64_t>(data.outputs.size())) +
            ") is not the expected singular class ID as expected for CLASSIFICATION networks.");
    }
    if (outputIsVector && data.outputs.size() != static_cast<size_t>(numOutputs)) {
        throw EQuillonError("(TPNNSepVar.evaluateOutput) length of the Output vector (" +
                            SStr(static_cast<int64_t>(data.outputs.size())) +
                            ") does not match the network's size(" + SStr(numOutputs) + ").");
    }
    // The prep hook runs before the outputs are cleared; in the classification subclass it resets
    // winner.
    doPreTrainingCaseLoopPrep();
    for (double& output : outputs) {
        output = 0.0;
    }
    const size_t n = static_cast<size_t>(numInputs);
    // Pattern rows are contiguous and numInputs doubles wide, so pattern k starts at k*n in
    // patternInputs_.
    for (size_t pattern = 0; pattern < patternCount(); ++pattern) {
        const double distance = scaledSquaredDistance(data.inputs.data(), patternInputs_.data() + pattern * n,
                                                      inverseSigmas_.data(), n);
        // Example: D=0, an exact match, gives 1; D=1 gives about 0.368.
        double activation = std::exp(-distance);
        if (activation < kActivationFloor) {
            activation = kActivationFloor;
        }
        doPerPatternOutputCalc(pattern, activation);
    }
    doFinalOutputCalc();
}

void TPNNSepVar::doPreTrainingCaseLoopPrep() {}

void TPNNSepVar::doComputeDerivatives() {}

void TPNNSepVar::doTrialErrorCleanup() {
    if (numOutputs == 0) {
        throw EQuillonError("(TPNNSepVar.doTrialErrorCleanup) Number of outputs is 0!");
    }
}

} // namespace quillon
