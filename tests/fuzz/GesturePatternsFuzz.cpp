// A robot's gesture patterns file, read whole (as tools do) and into the classifier.

#include "FuzzInput.h"
#include "QuillonError.h"
#include "WiiClassify.h"

using namespace quillon;

// The input is written as the patterns file and read twice, once whole and once into a classifier
// whose categories are then all queried; a load error must name the file, and other exceptions are
// not caught here.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto& tree = fuzz::fuzzTree();
    tree.write(tree.userPath("data/TOY-patterns.dat"),
               std::string(reinterpret_cast<const char*>(data), size));
    const std::string fileName = tree.userPath("data/TOY-patterns.dat");
    try {
        wiipatterns::loadDataFile_binary(fileName);
    } catch (const EQuillonError& error) {
        fuzz::expectNamesFile(error, fileName);
    }
    try {
        const TWiiClassify classifier(fileName);
        // Ids run from 0 to the category count less one and are mapped to categories before each
        // query.
        for (int32_t id = 0; id < classifier.categories().getCategoryCount(); ++id) {
            classifier.getOutputActivationForCategory(classifier.IDToCategory(id));
        }
    } catch (const EQuillonError& error) {
        fuzz::expectNamesFile(error, fileName);
    }
    return 0;
}
