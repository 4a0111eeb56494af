/*
 * Sets up a robot's data and script folders and copies its factory files from the codes folder.
 * prepareRobotData creates the shared data folder and then the robot's own folders, copying
 * factory files on first use and restoring a missing codes file later. It returns the paths of the
 * working copies. A failure raises EFileError with the context prefix of the step that failed.
 */
#include "RobotDataPreparation.h"

#include "AppPaths.h"
#include "DataLayout.h"
#include "FileHelpers.h"
#include "QuillonError.h"
#include "SharedConstants.h"

namespace quillon {

namespace {

// These prefixes start every message raised here and name the operation, as EQuillonError messages
// do.
const char* const kDataContext = "(TfrmMain.dataPathInitialization) ";
const char* const kScriptContext = "(TfrmMain.scriptPathInitialization) ";

// Copies one factory file from the codes folder. A missing source is an error only when the file
// is required.
void copyFactoryFile(const std::string& robot, const std::string& name, const std::string& destinationFolder,
                     bool required) {
    const std::string source = robotCodesPath() + name;
    const std::string destination = destinationFolder + name;
    if (!fileExists(source)) {
        if (required) {
            throw EFileError(std::string(kDataContext) + "Unable to find the " + robot +
                             " code file: " + source + ".");
        }
        return;
    }
    if (!copyFile(source, destination, true)) {
        throw EFileError(std::string(kDataContext) + "Unable to copy the " + robot + " code file." + CRLF +
                         "  Source file: " + source + CRLF + "  Destination file: " + destination + ".");
    }
    // Even after copyFile reports success, the destination is checked, so a copy that left no file
    // still raises.
    if (!fileExists(destination)) {
        throw EFileError(std::string(kDataContext) + "Unable to find the new " + robot +
                         " code file: " + destination + ".");
    }
}

// The robot's example scripts and their voice phrases, into the user's script folder; a file the user
// already has is kept, and a missing example is no error.
void copyExampleScripts(const std::string& robot, const std::string& scriptsFolder) {
    const std::string examples = GetExePath() + EXAMPLES_FOLDER + robot + "/";
    // The result of each copyFile is not checked, so one failed example does not stop the others.
    for (const std::string& name : FileListAsStrings(examples + "*")) {
        copyFile(examples + name, scriptsFolder + name, true);
    }
}

void createFolder(const std::string& path, const std::string& message) {
    // An existing folder is left alone. Otherwise forceDirectories must create it, including any
    // missing parents.
    if (!directoryExists(path) && !forceDirectories(path)) {
        throw EFileError(message + path + ".");
    }
}

} // namespace

TRobotWorkingFiles prepareRobotData(const TDataLayout& layout, const std::string& robot) {
    createFolder(userDataDirectory() + DATA_FOLDER,
                 std::string(kDataContext) + "Unable to create the data directory: ");

    const std::string dataFolder = layout.robotDataPath(robot);
    const std::string codesName = layout.robotNameToCodesFilename(robot);
    // First use is decided before the robot's data folder is created below. The same flag then
    // gates the example copy, which would otherwise never run.
    const bool firstTime = !directoryExists(dataFolder);
    if (firstTime) {
        createFolder(dataFolder,
                     std::string(kDataContext) + "Unable to create the " + robot + " data directory: ");
        createFolder(layout.robotScriptsPath(robot),
                     std::string(kScriptContext) + "Unable to create the " + robot + " script directory: ");
        // Only the codes file is required; the Wii map, gesture list and WiiMote pattern files are
        // copied when the codes folder has them.
        copyFactoryFile(robot, codesName, dataFolder, true);
        copyFactoryFile(robot, layout.robotNameToWiiMapFilename(robot), dataFolder, false);
        copyFactoryFile(robot, layout.robotNameToGestureListFilename(robot), dataFolder, false);
        copyFactoryFile(robot, layout.robotNameToWiiMotePatternsFilename(robot), dataFolder, false);
    } else if (!fileExists(dataFolder + codesName)) {
        // A first start that failed half-way would otherwise leave the robot unusable for good.
        copyFactoryFile(robot, codesName, dataFolder, true);
    }
    // The user scripts folder is ensured on every run, not only on first use.
    createFolder(layout.userScriptsPath(robot), std::string(kScriptContext) + "Unable to create the " +
                                                    robot + " script *performance* directory: ");
    if (firstTime) {
        copyExampleScripts(robot, layout.userScriptsPath(robot));
    }

    // The Wii map and gesture list paths are returned even when those optional files were not
    // copied.
    return TRobotWorkingFiles{dataFolder + codesName, dataFolder + layout.robotNameToWiiMapFilename(robot),
                              dataFolder + layout.robotNameToGestureListFilename(robot)};
}

} // namespace quillon
