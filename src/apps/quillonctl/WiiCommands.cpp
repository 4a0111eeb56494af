#include "QuillonCtl.h"

#include "AppPaths.h"
#include "DataLayout.h"
#include "FileHelpers.h"
#include "QuillonError.h"
#include "RobotList.h"
#include "WiiClassify.h"
#include "WiiTrace.h"

#include <iomanip>
#include <ostream>

namespace quillon {

std::string TQuillonCtl::gesturePatternsFile(const TRobotList& robots, const std::string& robot) {
    const TDataLayout layout(robots);
    const std::string name = layout.robotNameToWiiMotePatternsFilename(robot);
    const std::string working = layout.robotDataPath(robot) + name;
    return fileExists(working) ? working : robotCodesPath() + name;
}

int TQuillonCtl::gesture(const std::vector<std::string>& arguments) {
    const std::string action = arguments.empty() ? "" : arguments.front();
    const std::vector<std::string> rest(arguments.begin() + (arguments.empty() ? 0 : 1), arguments.end());
    if (action == "classify") {
        return classifyGestures(rest);
    }
    return usageError("gesture needs classify");
}

int TQuillonCtl::classifyGestures(const std::vector<std::string>& arguments) {
    Options options;
    if (!parseOptions(arguments, kOneOrMore, {"--robot"}, {}, options)) {
        return 2;
    }
    const TRobotList robots;
    const std::string robot = chooseRobot(robots, options);
    const std::string patternsFile = gesturePatternsFile(robots, robot);
    if (!fileExists(patternsFile)) {
        throw EQuillonError(robot + " has no gesture patterns (" + patternsFile + ")");
    }
    TWiiClassify classifier(patternsFile);
    int failures = 0;
    for (const std::string& file : options.positional) {
        TWiiDataSamples samples;
        TWiiDataConformed conformed;
        std::string problem;
        try {
            loadWiiTrace(file, samples);
            problem = transformWholeRecording(samples, conformed);
        } catch (const EQuillonError& error) {
            problem = error.what();
        }
        if (!problem.empty()) {
            err_ << "quillonctl: " << file << ": no gesture: " << problem << "\n";
            ++failures;
            continue;
        }
        TPNNValueTypeArray activations;
        std::string name;
        classifier.classify(conformed, activations, name);
        out_ << file << "\t" << name << "\t" << std::fixed << std::setprecision(4)
             << classifier.getOutputActivationForCategory(name) << "\n"
             << std::flush;
    }
    return failures == 0 ? 0 : 1;
}

} // namespace quillon
