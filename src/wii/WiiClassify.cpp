/*
 * Reads and writes the binary gesture pattern file and builds the gesture classifier from it. The
 * file starts with a fixed-size text header of six comma-separated fields: version, input size,
 * label size, input count, output count and pattern count. One record per pattern follows, holding
 * the input doubles in little-endian byte order and then a NUL-padded label.
 * TWiiOutputCategoryManager turns labels into class IDs in sorted text order. TWiiClassify reads
 * the labels first to learn the classes, then rereads the inputs straight into the network, and
 * classify maps the network's winner back to a label.
 */
#include "WiiClassify.h"

#include "Conversions.h"
#include "FileHelpers.h"
#include "FileLock.h"
#include "QuillonError.h"
#include "TextHelpers.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <fstream>

namespace quillon {

namespace {

const std::string kLoad = "(TWiiClassify.loadDataFile_binary) ";
// The only input count a file may declare, and the row width of every pattern.
constexpr int kExpectedInputs = kWiiAxisCount * kPointsPerAxis;
// Used both to read an input block and to skip one while only labels are wanted.
constexpr std::streamoff kInputBlockBytes =
    static_cast<std::streamoff>(kExpectedInputs) * wiipatterns::kInputBytes;

// The pattern count, after checking the header's text.
int32_t readHeader(std::istream& in) {
    // Zero-initialised so that a short read still leaves a bounded string. strnlen stops at the
    // NUL padding that saveDataFile_binary adds.
    char block[wiipatterns::kHeaderBytes] = {};
    in.read(block, sizeof block);
    const std::string text(block, ::strnlen(block, sizeof block));
    const TDynamicStringArray fields = Split(text, ',', false);
    if (fields.size() != 6) {
        throw EQuillonError(kLoad + "Incorrect number of fields in header: " + inputExcerpt(text) + ".");
    }
    const int32_t inputSize = strToInt(fields[1]);
    const int32_t labelSize = strToInt(fields[2]);
    const int32_t inputCount = strToInt(fields[3]);
    const int32_t outputCount = strToInt(fields[4]);
    const int32_t patternCount = strToInt(fields[5]);
    if (fields[0] != wiipatterns::kVersion) {
        throw EQuillonError(kLoad + "Version of data file(" + fields[0] +
                            ") does not match current version number: " + wiipatterns::kVersion + ".");
    }
    if (inputSize != wiipatterns::kInputBytes) {
        throw EQuillonError(kLoad + "Size of Input fields in data file(" + SStr(inputSize) +
                            ") does not match the current size: " + SStr(wiipatterns::kInputBytes) + ".");
    }
    if (labelSize != wiipatterns::kLabelBytes) {
        throw EQuillonError(kLoad + "Size of Output label in data file(" + SStr(labelSize) +
                            ") does not match the current size: " + SStr(wiipatterns::kLabelBytes) + ".");
    }
    if (inputCount != kExpectedInputs) {
        throw EQuillonError(kLoad + "Number of input fields in data file(" + SStr(inputCount) +
                            ") does not match the current number: " + SStr(kExpectedInputs) + ".");
    }
    if (outputCount != 1) {
        throw EQuillonError(kLoad + "Number of output fields in data file(" + SStr(outputCount) +
                            ") does not match the current number: 1.");
    }
    // Zero patterns is accepted. A count larger than the file holds is caught later by checkRead.
    if (patternCount < 0) {
        throw EQuillonError(kLoad + "Number of patterns in data file(" + SStr(patternCount) +
                            ") is negative.");
    }
    return patternCount;
}

std::ifstream openPatterns(const std::string& fileName) {
    // Checked first so that a missing file gets its own message instead of the general open
    // failure.
    if (!fileExists(fileName)) {
        throw EQuillonError(kLoad + "Input file does not exist: " + fileName + ".");
    }
    std::ifstream in(fileName, std::ios::binary);
    if (!in) {
        throw EFileError(kLoad + "Unable to open the file: " + fileName + ".");
    }
    return in;
}

// A file cut short would otherwise leave patterns of zeros behind.
void checkRead(const std::istream& in, int32_t pattern, int32_t count) {
    // Called once per pattern after the inputs and the label are read. A short read sets failbit,
    // which stays set, so one check covers both. Example: i=2 of 5 reports "pattern 3 of 5".
    if (!in) {
        throw EQuillonError(kLoad + "The file ends within pattern " + SStr(pattern + 1) + " of " +
                            SStr(count) + ".");
    }
}

std::string readLabel(std::istream& in) {
    char label[wiipatterns::kLabelBytes];
    in.read(label, sizeof label);
    // A label that fills the whole field has no NUL, and strnlen then takes the full block.
    return std::string(label, ::strnlen(label, sizeof label));
}

void readInputs(std::istream& in, TPNNValueTypeArray& inputs) {
    inputs.resize(kExpectedInputs);
    // The doubles go straight into the vector's storage, so the file's bytes must match this
    // machine's double layout apart from byte order.
    in.read(reinterpret_cast<char*>(inputs.data()), kInputBlockBytes);
    // The file is little-endian, so big-endian hosts swap each value's 8 bytes after reading.
    if constexpr (std::endian::native == std::endian::big) {
        for (double& value : inputs) {
            uint64_t bits;
            std::memcpy(&bits, &value, sizeof bits);
            bits = __builtin_bswap64(bits);
            std::memcpy(&value, &bits, sizeof bits);
        }
    }
}

// Writes each double's bits in little-endian order, the mirror of readInputs.
void appendInputs(std::string& out, const TPNNValueTypeArray& inputs) {
    for (double value : inputs) {
        uint64_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        if constexpr (std::endian::native == std::endian::big) {
            bits = __builtin_bswap64(bits);
        }
        char bytes[8];
        std::memcpy(bytes, &bits, sizeof bytes);
        out.append(bytes, sizeof bytes);
    }
}

} // namespace

// Keeps categories_ sorted by compareText, with one entry per name as sameText sees it and a count
// of its repeats. A class's ID is its position in that order, not its first appearance. Example:
// labels b, a, b give a→0 with count 1 and b→1 with count 2.
void TWiiOutputCategoryManager::addCategory(const std::string& name) {
    const auto at = std::lower_bound(
        categories_.begin(), categories_.end(), name,
        [](const auto& entry, const std::string& key) { return compareText(entry.first, key) < 0; });
    if (at != categories_.end() && sameText(at->first, name)) {
        ++at->second;
    } else {
        categories_.insert(at, {name, 1});
    }
}

int32_t TWiiOutputCategoryManager::categoryToID(const std::string& name) const {
    // Linear search over the sorted list; an unknown name raises.
    for (size_t i = 0; i < categories_.size(); ++i) {
        if (sameText(categories_[i].first, name)) {
            return static_cast<int32_t>(i);
        }
    }
    throw EQuillonError("(TWiiOutputCategoryManager.categoryToID) Category not found: " + inputExcerpt(name) +
                        ".");
}

const std::string& TWiiOutputCategoryManager::IDToCategory(int32_t id) const {
    if (id < 0 || static_cast<size_t>(id) >= categories_.size()) {
        throw EQuillonError("(TWiiOutputCategoryManager.IDToCategory) Invalid Category ID: " + SStr(id) +
                            ".");
    }
    return categories_[static_cast<size_t>(id)].first;
}

int32_t TWiiOutputCategoryManager::exampleCount(int32_t id) const {
    // Called only for its range check, so a bad ID raises before the index below is used.
    IDToCategory(id);
    return categories_[static_cast<size_t>(id)].second;
}

namespace wiipatterns {

TDynamicWiiNeuralNetPatternsArray loadDataFile_binary(const std::string& fileName) {
    std::ifstream in = openPatterns(fileName);
    try {
        const int32_t count = readHeader(in);
        // Grown as patterns are read: the header's count is not trusted before the file bears it out.
        TDynamicWiiNeuralNetPatternsArray patterns;
        for (int32_t i = 0; i < count; ++i) {
            TWiiNeuralNetPattern pattern;
            readInputs(in, pattern.inputs);
            pattern.label = readLabel(in);
            checkRead(in, i, count);
            patterns.push_back(std::move(pattern));
        }
        return patterns;
    } catch (const EQuillonError& error) {
        throw EDataFileError(error.what(), fileName, 0);
    }
}

void saveDataFile_binary(const TDynamicWiiNeuralNetPatternsArray& patterns, const std::string& fileName) {
    // Fields are joined by ", " and the output count is always 1. resize then pads the text with
    // NULs to the fixed header size.
    std::string header = std::string(kVersion) + ", " + SStr(kInputBytes) + ", " + SStr(kLabelBytes) + ", " +
                         SStr(kExpectedInputs) + ", 1, " + SStr(static_cast<int64_t>(patterns.size()));
    header.resize(kHeaderBytes, '\0');
    std::string out = header;
    out.reserve(kHeaderBytes + patterns.size() * (kInputBlockBytes + kLabelBytes));
    for (const TWiiNeuralNetPattern& pattern : patterns) {
        // Every check throws before StringToFile, so a bad pattern leaves the existing file
        // unchanged.
        if (pattern.inputs.size() != static_cast<size_t>(kExpectedInputs)) {
            throw EQuillonError("(TWiiClassify.saveDataFile_binary) A pattern of \"" +
                                inputExcerpt(pattern.label) + "\" has " +
                                SStr(static_cast<int64_t>(pattern.inputs.size())) + " inputs instead of " +
                                SStr(kExpectedInputs) + ".");
        }
        // An empty label, or one longer than the label field, is refused. A label of exactly the
        // field's length is stored with no NUL.
        if (pattern.label.empty() || pattern.label.size() > static_cast<size_t>(kLabelBytes)) {
            throw EQuillonError(
                "(TWiiClassify.saveDataFile_binary) A gesture name must have 1 to 128 characters: \"" +
                inputExcerpt(pattern.label) + "\".");
        }
        appendInputs(out, pattern.inputs);
        std::string label = pattern.label;
        label.resize(kLabelBytes, '\0');
        out += label;
    }
    StringToFile(out, fileName);
}

void appendToDataFile(const TDynamicWiiNeuralNetPatternsArray& patterns, const std::string& fileName) {
    // The lock is held from before the load until after the save, so another process using the
    // same lock cannot write in between.
    const TFileLock otherProcesses(fileName);
    TDynamicWiiNeuralNetPatternsArray all;
    // A missing file starts the list empty. An existing file that fails to load raises, and
    // nothing is written.
    if (fileExists(fileName)) {
        all = loadDataFile_binary(fileName);
    }
    all.insert(all.end(), patterns.begin(), patterns.end());
    saveDataFile_binary(all, fileName);
}

} // namespace wiipatterns

TWiiClassify::TWiiClassify(const std::string& fileName, std::function<void(const std::string&)> showMessage)
    : showMessage_(std::move(showMessage)), fileName_(fileName) {
    loadNeuralNetworkDataFiles(fileName);
}

void TWiiClassify::loadNeuralNetworkDataFiles(const std::string& fileName) {
    fileName_ = fileName;
    // State is cleared first, so neither a missing file nor a failed load keeps the previous
    // file's classes.
    categories_ = TWiiOutputCategoryManager();
    labels_.clear();
    network_.reset();
    // A missing file is not an error. The classifier gets a network with 0 classes, and classify
    // then says that no patterns exist.
    if (!fileExists(fileName)) {
        if (showMessage_) {
            showMessage_("WiiMote accelerometer pattern file not found.  No patterns loaded.");
        }
        network_ = std::make_unique<TPNNSepVar_Classify>(kExpectedInputs, 0);
        network_->setAllSigmaValues(kDefaultSigma);
        return;
    }
    // Labels first, so that the classes are known before the inputs go into the network, which then
    // holds the only copy of them.
    std::ifstream in = openPatterns(fileName);
    try {
        readNetwork(in);
    } catch (const EQuillonError& error) {
        // On any load error the partly built state is discarded before the error is rethrown with
        // the file name.
        labels_.clear();
        categories_ = TWiiOutputCategoryManager();
        network_.reset();
        throw EDataFileError(error.what(), fileName, 0);
    }
}

void TWiiClassify::readNetwork(std::istream& in) {
    // First pass: skip each input block and read only the labels, so the class count is known
    // before the network is sized.
    const int32_t count = readHeader(in);
    // Remembered so that the second pass can rewind to the first record.
    const std::streampos firstPattern = in.tellg();
    for (int32_t i = 0; i < count; ++i) {
        in.seekg(kInputBlockBytes, std::ios::cur);
        labels_.push_back(readLabel(in));
        checkRead(in, i, count);
    }
    TWiiOutputCategoryManager categories;
    for (const std::string& label : labels_) {
        categories.addCategory(label);
    }
    categories_ = std::move(categories);
    // The class count is the number of distinct labels, and each class ID is that label's position
    // in sorted order.
    network_ = std::make_unique<TPNNSepVar_Classify>(kExpectedInputs, categories_.getCategoryCount());
    network_->setAllSigmaValues(kDefaultSigma);
    if (count == 0) {
        return;
    }
    // Exact, because the first pass proved the file holds count records.
    network_->reservePatterns(static_cast<size_t>(count));
    // Second pass: read each input block, skip its label, and learn the inputs under the class of
    // labels_[i]. The same record order in both passes keeps index i paired with its label.
    in.seekg(firstPattern);
    TPNNValueTypeArray inputs;
    for (int32_t i = 0; i < count; ++i) {
        readInputs(in, inputs);
        in.seekg(wiipatterns::kLabelBytes, std::ios::cur);
        checkRead(in, i, count);
        network_->learn(inputs, categories_.categoryToID(labels_[static_cast<size_t>(i)]));
    }
}

void TWiiClassify::classify(const TWiiDataConformed& conformed, TPNNValueTypeArray& activations,
                            std::string& gestureName) {
    std::string message;
    if (!isValidConformedData("TWiiClassify.Classify", conformed, message)) {
        throw EQuillonError(message);
    }
    if (categories_.getCategoryCount() == 0) {
        throw EQuillonError(
            "(TWiiClassify.Classify) There are no gesture patterns to compare the gesture with: " +
            fileName_ + (fileExists(fileName_) ? " holds none." : " does not exist.") +
            " Record gestures first.");
    }
    // The {-1} only fills the single output slot that a classification case must carry; evaluation
    // checks its size but never reads it.
    const TNetDataVector data{getAllConformedData(conformed), {-1.0}};
    const int32_t winner = network_->classify(data);
    // One activation per class, indexed by category ID in sorted label order.
    activations = network_->outputs;
    gestureName = categories_.IDToCategory(winner);
}

double TWiiClassify::getOutputActivationForCategory(const std::string& name) const {
    // An unknown name raises in categoryToID before the network is asked.
    return network_->getOutputActivation(categories_.categoryToID(name));
}

void TWiiClassify::setAllSigmas(double sigma) {
    // Gives every input the same width, and the inverses are updated with the sigmas.
    network_->setAllSigmaValues(sigma);
}

} // namespace quillon
