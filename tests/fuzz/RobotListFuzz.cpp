// The robot list of the codes folder.

#include "FuzzInput.h"
#include "QuillonError.h"
#include "RobotList.h"

using namespace quillon;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto& tree = fuzz::fuzzTree();
    // The input becomes the robot list file.
    tree.write("codes/ROBOT-LIST.TXT", std::string(reinterpret_cast<const char*>(data), size));
    const std::string fileName = tree.path("codes/ROBOT-LIST.TXT");
    try {
        const TRobotList list(fileName);
        // Each name the list gives is mapped to its ID and back again. The results are thrown
        // away.
        for (const std::string& name : list.getRobotNames()) {
            list.robotNameToID(name);
            list.robotIDToName(list.getRobotByName(name).robotID);
        }
    } catch (const EQuillonError& error) {
        // An EQuillonError from loading or from a lookup ends the run here.
        fuzz::expectNamesFile(error, fileName);
    }
    return 0;
}
