#pragma once

#include "PNNSepVar.h"

#include <vector>

namespace quillon {

// The classification network: each stored pattern belongs to one class; the activation of a class is
// the mean kernel value of its patterns (times its prior), normalised so that all activations sum to 1.
class TPNNSepVar_Classify : public TPNNSepVar {
public:
    TPNNSepVar_Classify(int32_t numInputs, int32_t maxClassID);

    void learn(const TPNNValueTypeArray& inputs, int32_t classID);
    void validateClassID(int32_t id) const;
    // The winning class, -1 when the network has no classes; ties go to the lowest class ID.
    int32_t classify(const TNetDataVector& data);
    double getOutputActivation(int32_t i) const;

    int32_t maxClassID;
    std::vector<double> priors;
    std::vector<int32_t> classCounts;
    int32_t winner = -1;

protected:
    void doPerPatternOutputCalc(size_t pattern, double activation) override;
    void doFinalOutputCalc() override;
    void doPreTrainingCaseLoopPrep() override;
    void doComputeDerivatives() override;
    void doTrialError() override;
    void doTrialErrorCleanup() override;
};

} // namespace quillon
