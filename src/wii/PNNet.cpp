/*
 * Holds the stored cases of the memory-based network. store checks a case against the input width
 * and the output width, which is one class value or numOutputs values, then appends both rows to
 * the flat arrays. The span accessors index those arrays by pattern times width.
 */
#include "PNNet.h"

#include "Conversions.h"
#include "QuillonError.h"

namespace quillon {

// Negative counts are clamped to 0. outputs starts with one zero per output.
TPNNet::TPNNet(bool isVector, int32_t outputCount, int32_t inputCount)
    : outputIsVector(isVector), numInputs(inputCount > 0 ? inputCount : 0),
      numOutputs(outputCount > 0 ? outputCount : 0), outputs(static_cast<size_t>(numOutputs), 0.0) {}

void TPNNet::store(const TNetDataVector& data) {
    if (data.inputs.size() != inputWidth() || data.outputs.size() != outputWidth()) {
        throw EQuillonError("(TPNNet.store) A case of " + SStr(static_cast<int64_t>(data.inputs.size())) +
                            " inputs and " + SStr(static_cast<int64_t>(data.outputs.size())) +
                            " outputs does not fit the network's " + SStr(numInputs) + " and " +
                            SStr(static_cast<int64_t>(outputWidth())) + ".");
    }
    patternInputs_.insert(patternInputs_.end(), data.inputs.begin(), data.inputs.end());
    patternOutputs_.insert(patternOutputs_.end(), data.outputs.begin(), data.outputs.end());
    // The count rises only after both rows are appended, so it always matches the rows held.
    ++patternCount_;
}

void TPNNet::reservePatterns(size_t count) {
    patternInputs_.reserve(count * inputWidth());
    patternOutputs_.reserve(count * outputWidth());
}

// There is no bounds check; pattern must be below patternCount().
std::span<const double> TPNNet::patternInputs(size_t pattern) const {
    return {patternInputs_.data() + pattern * inputWidth(), inputWidth()};
}

std::span<const double> TPNNet::patternOutputs(size_t pattern) const {
    return {patternOutputs_.data() + pattern * outputWidth(), outputWidth()};
}

} // namespace quillon
