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

// A memory-based network: learning stores each case whole. The stored inputs live in one block, one
// row of numInputs values per pattern, so that evaluation streams through memory in order and the
// compiler can vectorise the distance loop; nothing else holds a copy of them.
class TPNNet {
public:
    TPNNet(bool outputIsVector, int32_t numOutputs, int32_t numInputs);
    virtual ~TPNNet() = default;
    TPNNet(const TPNNet&) = delete;
    TPNNet& operator=(const TPNNet&) = delete;

    // Appends a copy of the case.
    void store(const TNetDataVector& data);
    // Makes room for that many patterns in advance, so that loading does not reallocate.
    void reservePatterns(size_t count);

    size_t patternCount() const { return patternOutputs_.size(); }
    std::span<const double> patternInputs(size_t pattern) const;
    const TPNNValueTypeArray& patternOutputs(size_t pattern) const { return patternOutputs_[pattern]; }
    // Bytes held per stored pattern (inputs and outputs).
    size_t bytesPerPattern() const;

    bool computeDerivatives = false;
    bool outputIsVector;
    int32_t numInputs;
    int32_t numOutputs;
    TPNNValueTypeArray outputs;

protected:
    std::vector<double> patternInputs_;
    std::vector<TPNNValueTypeArray> patternOutputs_;
};

} // namespace quillon
