#pragma once

#include "PNNSepVar_Classify.h"
#include "WiiData.h"

#include <functional>
#include <istream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace quillon {

// One example gesture as the patterns file holds it.
struct TWiiNeuralNetPattern {
    TPNNValueTypeArray inputs;
    std::string label; // at most 128 bytes
};
using TDynamicWiiNeuralNetPatternsArray = std::vector<TWiiNeuralNetPattern>;

// Gesture names kept sorted without regard to letter case, each with the number of its examples; a
// name's position is its class ID.
class TWiiOutputCategoryManager {
public:
    // Adds the name with count 1, or counts one more example of a name already there.
    void addCategory(const std::string& name);
    int32_t categoryToID(const std::string& name) const;
    const std::string& IDToCategory(int32_t id) const;
    int32_t getCategoryCount() const { return static_cast<int32_t>(categories_.size()); }
    int32_t exampleCount(int32_t id) const;

private:
    std::vector<std::pair<std::string, int32_t>> categories_;
};

// The patterns file: a 1000-byte text header "1.0, 8, 128, 6000, 1, P", then P patterns of 6000
// little-endian doubles and a 128-byte label.
namespace wiipatterns {
inline constexpr const char* kVersion = "1.0";
inline constexpr int kHeaderBytes = 1000;
inline constexpr int kLabelBytes = 128;
inline constexpr int kInputBytes = 8;

// The whole file, patterns and all (for tools that edit it).
TDynamicWiiNeuralNetPatternsArray loadDataFile_binary(const std::string& fileName);
// Writes the file whole (a failed write leaves the old one in place).
void saveDataFile_binary(const TDynamicWiiNeuralNetPatternsArray& patterns, const std::string& fileName);
// Adds patterns to the end of the file (made when missing) under the file's lock, so that patterns
// another window or program adds at the same time are kept.
void appendToDataFile(const TDynamicWiiNeuralNetPatternsArray& patterns, const std::string& fileName);
} // namespace wiipatterns

// Turns a finished gesture into a gesture name: the robot's example gestures from the patterns file
// in a PNN, one class per distinct name.
class TWiiClassify {
public:
    static constexpr double kDefaultSigma = 3.0;

    // showMessage tells the user that the file is missing (the classifier then has no categories).
    explicit TWiiClassify(const std::string& fileName,
                          std::function<void(const std::string&)> showMessage = nullptr);

    void loadNeuralNetworkDataFiles(const std::string& fileName);
    // Raises for invalid transformed data, and when there are no categories.
    void classify(const TWiiDataConformed& conformed, TPNNValueTypeArray& activations,
                  std::string& gestureName);
    double getOutputActivationForCategory(const std::string& name) const;
    const std::string& IDToCategory(int32_t id) const { return categories_.IDToCategory(id); }
    void setAllSigmas(double sigma);

    const TWiiOutputCategoryManager& categories() const { return categories_; }
    const TPNNSepVar_Classify& network() const { return *network_; }
    const std::string& fileName() const { return fileName_; }
    size_t patternCount() const { return labels_.size(); }

private:
    void readNetwork(std::istream& in);

    std::function<void(const std::string&)> showMessage_;
    TWiiOutputCategoryManager categories_;
    std::string fileName_;
    // The examples' labels in file order; their inputs live only in the network.
    std::vector<std::string> labels_;
    std::unique_ptr<TPNNSepVar_Classify> network_;
};

} // namespace quillon
