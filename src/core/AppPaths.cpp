#include "AppPaths.h"

#include "FileHelpers.h"
#include "QuillonError.h"
#include "SharedConstants.h"

#include <cstdlib>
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

// The marker that makes a tree portable; the build puts it beside the programs, packages leave it out.
constexpr const char* kPortableMarker = "quillon.portable";

// Guards the copying of the speech server's factory files into the user's working folder.
std::mutex speechFolderMutex;

std::string ensureFolder(const std::string& path, const char* operation) {
    if (!directoryExists(path) && !forceDirectories(path)) {
        throw EFileError("(" + std::string(operation) + ") Unable to create directory: " + path + ".");
    }
    return path;
}

// $NAME, or $HOME + fallback when it is unset or not absolute, with "/quillon/".
std::string xdgFolder(const char* name, const char* fallback) {
    const char* value = std::getenv(name);
    std::string base;
    if (value != nullptr && value[0] == '/') {
        base = value;
    } else {
        const char* home = std::getenv("HOME");
        if (home == nullptr || home[0] != '/') {
            throw EFileError(std::string("(userDataDirectory) Neither $") + name +
                             " nor $HOME names a folder.");
        }
        base = std::string(home) + fallback;
    }
    return includeTrailingPathDelimiter(base) + "quillon/";
}

bool newerThan(const std::filesystem::path& source, const std::filesystem::path& copy) {
    std::error_code ec;
    const auto copied = std::filesystem::last_write_time(copy, ec);
    return ec || std::filesystem::last_write_time(source, ec) > copied;
}

// Brings the factory configurations and phonetic definitions into the working folder: new or updated
// ones, but never over the configuration the user chose (config-sphinx.txt) once it exists.
void refreshSpeechFolder(const std::string& factory, const std::string& working) {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(factory, ec)) {
        const std::string name = entry.path().filename().string();
        if (!entry.is_regular_file() || name.rfind("lib", 0) == 0) {
            continue;
        }
        const std::filesystem::path copy = working + name;
        const bool chosen = name == "config-sphinx.txt";
        if (!std::filesystem::exists(copy) || (!chosen && newerThan(entry.path(), copy))) {
            std::filesystem::copy_file(entry.path(), copy, std::filesystem::copy_options::overwrite_existing,
                                       ec);
        }
    }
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
    return ensureFolder(userDataDirectory() + TEMP_FOLDER, "GetAppTempFolder");
}

bool portableTree() {
    if (const std::string folder = overrideFolder(); !folder.empty()) {
        // A test's tree may be of either kind, and the next test's of the other.
        return fileExists(folder + kPortableMarker);
    }
    // Every path asks, so the tree is looked at once: it does not change kind while the program runs.
    static const bool portable = [] {
        const std::string folder = GetExePath();
        return fileExists(folder + kPortableMarker) && ::access(folder.c_str(), W_OK) == 0;
    }();
    return portable;
}

std::string userDataDirectory() {
    if (portableTree()) {
        return GetExePath();
    }
    return ensureFolder(xdgFolder("XDG_DATA_HOME", "/.local/share"), "userDataDirectory");
}

std::string userConfigDirectory() {
    if (portableTree()) {
        return GetExePath();
    }
    return ensureFolder(xdgFolder("XDG_CONFIG_HOME", "/.config"), "userConfigDirectory");
}

std::string recordingsFolder() {
    return portableTree() ? audioFolder()
                          : ensureFolder(userDataDirectory() + AUDIO_FOLDER, "recordingsFolder");
}

std::string helpFolder() {
    return GetExePath() + HELP_FOLDER;
}

std::string audioFolder() {
    return GetExePath() + AUDIO_FOLDER;
}

std::string factorySpeechFolder() {
    return GetExePath() + SPHINX_FOLDER;
}

std::string speechFolder() {
    if (portableTree()) {
        return factorySpeechFolder();
    }
    const std::string working = ensureFolder(userDataDirectory() + SPHINX_FOLDER, "speechFolder");
    const std::lock_guard lock(speechFolderMutex);
    refreshSpeechFolder(factorySpeechFolder(), working);
    return working;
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
    return changeFileExt(userConfigDirectory() + (name.empty() ? extractFileName(modulePath()) : name),
                         ".ini");
}

void setExePathOverrideForTests(const std::string& folder) {
    const std::lock_guard lock(overrideMutex);
    exePathOverride = folder.empty() ? std::string() : includeTrailingPathDelimiter(folder);
}

} // namespace quillon
