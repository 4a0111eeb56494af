#include "AppPaths.h"

#include "FileHelpers.h"
#include "QuillonError.h"
#include "SharedConstants.h"

#include <dlfcn.h>
#include <filesystem>
#include <mutex>
#include <unistd.h>

namespace quillon {

namespace {

// Guards the test override, read from any thread.
std::mutex overrideMutex;
std::string exePathOverride;

std::string overrideFolder() {
    const std::lock_guard lock(overrideMutex);
    return exePathOverride;
}

// Full path of the module (program or shared library) that contains this function.
std::string modulePath() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&modulePath), &info) != 0 && info.dli_fname != nullptr) {
        std::error_code ec;
        const auto resolved = std::filesystem::canonical(info.dli_fname, ec);
        if (!ec) {
            return resolved.string();
        }
    }
    std::error_code ec;
    return std::filesystem::read_symlink("/proc/self/exe", ec).string();
}

std::string moduleNameForIni() {
    const std::string folder = overrideFolder();
    return folder.empty() ? modulePath() : folder + extractFileName(modulePath());
}

} // namespace

std::string GetExePath() {
    const std::string folder = overrideFolder();
    return folder.empty() ? extractFilePath(modulePath()) : folder;
}

std::string GetAppDirectory() {
    return GetExePath();
}

std::string GetAppTempFolder() {
    const std::string path = GetAppDirectory() + TEMP_FOLDER;
    if (!directoryExists(path) && !forceDirectories(path)) {
        throw EFileError("(GetAppTempFolder) Unable to create directory: " + path + ".");
    }
    return path;
}

std::string helpFolder() {
    return GetExePath() + HELP_FOLDER;
}

std::string audioFolder() {
    return GetExePath() + AUDIO_FOLDER;
}

std::string speechFolder() {
    return GetExePath() + SPHINX_FOLDER;
}

std::string robotCodesPath() {
    return GetExePath() + CODES_FOLDER;
}

std::string videosPath() {
    return GetExePath() + VIDEO_FOLDER;
}

std::string videoHelpTemplateWebPage() {
    return videosPath() + VIDEO_HELP_TEMPLATE_PAGE;
}

std::string videoHelpWebPage() {
    return videosPath() + VIDEO_HELP_READY_PAGE;
}

std::string vellocExeName() {
    return GetExePath() + "velloc";
}

std::string quillonExeName() {
    return GetExePath() + "quillon";
}

std::string IniFileName(const std::string& name) {
    if (name.empty()) {
        return changeFileExt(moduleNameForIni(), ".ini");
    }
    return changeFileExt(GetExePath() + name, ".ini");
}

void setExePathOverrideForTests(const std::string& folder) {
    const std::lock_guard lock(overrideMutex);
    exePathOverride = folder.empty() ? std::string() : includeTrailingPathDelimiter(folder);
}

} // namespace quillon
