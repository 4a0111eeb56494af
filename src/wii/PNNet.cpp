#include "PNNet.h"

namespace quillon {

TPNNet::TPNNet(bool isVector, int32_t outputCount, int32_t inputCount)
    : outputIsVector(isVector), numInputs(inputCount), numOutputs(outputCount),
      outputs(static_cast<size_t>(outputCount > 0 ? outputCount : 0), 0.0) {}

void TPNNet::store(const TNetDataVector& data) {
    patternInputs_.insert(patternInputs_.end(), data.inputs.begin(), data.inputs.end());
    patternOutputs_.push_back(data.outputs);
}

void TPNNet::reservePatterns(size_t count) {
    patternInputs_.reserve(count * static_cast<size_t>(numInputs));
    patternOutputs_.reserve(count);
}

std::span<const double> TPNNet::patternInputs(size_t pattern) const {
    const auto width = static_cast<size_t>(numInputs);
    return {patternInputs_.data() + pattern * width, width};
}

size_t TPNNet::bytesPerPattern() const {
    const size_t outputsPerPattern = outputIsVector ? static_cast<size_t>(numOutputs) : 1;
    return static_cast<size_t>(numInputs) * sizeof(double) + sizeof(TPNNValueTypeArray) +
           outputsPerPattern * sizeof(double);
}

} // namespace quillon
