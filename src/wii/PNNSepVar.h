#pragma once

#include "PNNet.h"

namespace quillon {

// A probabilistic neural network with its own width (sigma) for every input: each stored pattern
// contributes exp(-D), D being the squared distance scaled by the sigmas, to its class.
class TPNNSepVar : public TPNNet {
public:
    TPNNSepVar(bool outputIsVector, int32_t numOutputs, int32_t numInputs);

    // Fills outputs from the stored patterns; raises when the case does not fit the network.
    void evaluatePattern(const TNetDataVector& data);
    void setAllSigmaValues(double sigma);

    TPNNValueTypeArray sigmas;

protected:
    virtual void doPerPatternOutputCalc(size_t pattern, double activation) = 0;
    virtual void doFinalOutputCalc() = 0;
    virtual void doPreTrainingCaseLoopPrep();
    // Derivative mode (training of the sigmas) is never switched on by the program.
    virtual void doComputeDerivatives();
    virtual void doTrialError() = 0;
    virtual void doTrialErrorCleanup();

private:
    // 1 / sigma per input: the distance loop multiplies instead of dividing.
    TPNNValueTypeArray inverseSigmas_;
};

} // namespace quillon
