#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace quillon {

using TPNNValueTypeArray = std::vector<double>;

// One case: its inputs and its outputs (for a classification network, the one class ID).
struct TNetDataVector {
    TPNNValueTypeArray inputs;
    TPNNValueTypeArray outputs;
};

// A memory-based network: learning stores each case whole. The stored cases live in two blocks, one
// row of numInputs values and one row of outputs per pattern, so that evaluation streams through
// memory in order and the compiler can vectorise the distance loop; nothing else holds a copy.
class TPNNet {
public:
    TPNNet(bool outputIsVector, int32_t numOutputs, int32_t numInputs);
    virtual ~TPNNet() = default;
    TPNNet(const TPNNet&) = delete;
    TPNNet& operator=(const TPNNet&) = delete;

    // Appends a copy of the case; raises when its size does not fit the network.
    void store(const TNetDataVector& data);
    // Makes room for that many patterns in advance, so that loading does not reallocate.
    void reservePatterns(size_t count);

    size_t patternCount() const { return patternCount_; }
    std::span<const double> patternInputs(size_t pattern) const;
    std::span<const double> patternOutputs(size_t pattern) const;
    // Bytes held per stored pattern.
    size_t bytesPerPattern() const { return (inputWidth() + outputWidth()) * sizeof(double); }

    bool computeDerivatives = false;
    bool outputIsVector;
    int32_t numInputs;
    int32_t numOutputs;
    TPNNValueTypeArray outputs;

protected:
    size_t inputWidth() const { return static_cast<size_t>(numInputs); }
    // One class ID, or one value per output.
    size_t outputWidth() const { return outputIsVector ? static_cast<size_t>(numOutputs) : 1; }

    std::vector<double> patternInputs_;
    std::vector<double> patternOutputs_;
    size_t patternCount_ = 0;
};

} // namespace quillon
