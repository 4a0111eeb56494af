// The trigger parameter file another instance left in our robot's script folder: the script name it
// holds, and that name written back as a trigger of ours writes it.

#include "DataLayout.h"
#include "FileHelpers.h"
#include "FuzzInput.h"
#include "PassParameters.h"
#include "QuillonError.h"
#include "RobotList.h"

#include <memory>

using namespace quillon;

namespace {

const char* const kRobot = "ROBOSAPIEN_V1";

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const TPassParameters& parameters = fuzz::factoryRobots().passParameters;
    const std::string fileName = parameters.parameterFile(kRobot);
    forceDirectories(extractFilePath(fileName));
    StringToFile(std::string(reinterpret_cast<const char*>(data), size), fileName);
    std::string script;
    try {
        script = parameters.getTriggerScript(kRobot);
    } catch (const EQuillonError&) {
        return 0;
    }
    // A name taken is a script of the robot's own folder, and one we would write ourselves.
    const std::string path = fuzz::factoryRobots().layout.buildScriptFilespec(kRobot, script);
    if (extractFilePath(path) != fuzz::factoryRobots().layout.userScriptsPath(kRobot) ||
        extractFileName(path) != script) {
        fuzz::fault("the trigger parameter file names " + path);
    }
    try {
        parameters.setTriggerScript(kRobot, script);
    } catch (const EQuillonError& error) {
        fuzz::fault(std::string("a trigger script taken cannot be passed on: ") + error.what());
    }
    if (parameters.getTriggerScript(kRobot) != script) {
        fuzz::fault("a trigger script passed on reads back differently");
    }
    return 0;
}
