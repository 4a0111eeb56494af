// What the script bank sends the Transfer window (the input's two parts, split at a NUL byte): a page
// whose body is a script, taken out of it as the window does; and a file offered for download under
// the suggested name of the second part. Both through the checks every download passes, for the
// factory Robosapien V1.
//
// The window's own extraction (TfrmTransfer::handleScriptDocument) needs its widgets; the steps below
// are its Qt-free ones in its order.

#include "FileHelpers.h"
#include "FuzzInput.h"
#include "QuillonError.h"
#include "RobosapienCommands.h"
#include "ScriptBank.h"
#include "ScriptFile.h"
#include "ScriptStructure.h"
#include "SharedConstants.h"
#include "TextHelpers.h"

#include <filesystem>

using namespace quillon;

namespace {

// A download taken must be a script of the robot, in the downloaded folder, with its staging file
// gone; one refused leaves nothing behind.
void accept(const std::string& folder, const std::string& staging, const std::string& suggestedName) {
    const TRobosapienCommands& commands = fuzz::factoryCommands();
    std::string path;
    try {
        path = TScriptBank::acceptDownload(staging, suggestedName, commands);
    } catch (const EQuillonError&) {
        if (fileExists(staging)) {
            fuzz::fault("a refused download is left in the folder");
        }
        return;
    }
    const std::string extension = std::string(".") + SCRIPT_FILE_EXTENSION;
    if (fileExists(staging) || extractFilePath(path) != folder ||
        path.size() <= folder.size() + extension.size() ||
        path.compare(path.size() - extension.size(), extension.size(), extension) != 0) {
        fuzz::fault("a download is put in place as " + path);
    }
    try {
        const TScriptFileContent content = TScriptFile::load(path, commands);
        TScriptStructure::check(*content.document, false);
        if (content.document->isEmptyScript() ||
            content.document->count() - 1 > TScriptBank::kMaximumBlocks) {
            fuzz::fault("an accepted download is empty or too long");
        }
    } catch (const std::exception& error) {
        fuzz::fault(std::string("an accepted download fails in the Script Editor: ") + error.what());
    }
    std::filesystem::remove(path);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto& tree = fuzz::fuzzTree();
    const std::vector<std::string> parts = fuzz::splitInput(data, size, 2);
    const std::string folder = tree.userPath("data/ROBOSAPIEN_V1/script_files/downloaded/");
    forceDirectories(folder);

    // A page titled as a download result.
    const std::string& page = parts[0];
    std::string body = ExtractField(page, "<BODY>", "</BODY>", false, 0);
    if (body.empty()) {
        body = ExtractField(page, "<body>", "</body>", false, 0);
    }
    if (!trim(body).empty() && body.size() <= TScriptBank::kMaximumScriptBytes) {
        const std::string staging = folder + ".incoming-page.part";
        StringToFile(body, staging);
        accept(folder, staging,
               std::string(TScriptBank::kDownloadedScriptName) + "." + SCRIPT_FILE_EXTENSION);
    }

    // A file offered for download, under the name the server suggests.
    const std::string staging = folder + ".incoming-file.part";
    StringToFile(page, staging);
    accept(folder, staging, parts[1]);
    return 0;
}
