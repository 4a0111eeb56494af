/*
 * Reads and writes whole files and lists folders, raising EFileError and related errors on
 * failure. Reading goes from readWholeFile through splitLines to readTextLines, and
 * loadLinesWithIncludes adds one level of INCLUDE expansion, which loadTStringsWithIncludes
 * reduces to plain text. Writing goes through StringToFile, which replaces the target by rename;
 * StringToFileKeepingBackup and copyFile build on it, so backups and copies are also written
 * whole. The remaining functions are path string helpers and checks on names that come from
 * outside before they are joined to a folder.
 */
#include "FileHelpers.h"

#include "QuillonError.h"
#include "SharedConstants.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fnmatch.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace quillon {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void raiseCannotOpen(const std::string& fileName, int error) {
    throw EFileError("Cannot open file \"" + fileName + "\". " + std::strerror(error));
}

std::string readWholeFile(const std::string& fileName) {
    std::ifstream in(fileName, std::ios::binary);
    // On Linux an ifstream opens a folder without error, so the folder test is what rejects it,
    // and it is reported as EISDIR.
    if (!in || directoryExists(fileName)) {
        raiseCannotOpen(fileName, in ? EISDIR : errno);
    }
    std::ostringstream buffer;
    buffer << in.rdbuf();
    if (in.bad()) {
        raiseCannotOpen(fileName, errno);
    }
    return buffer.str();
}

[[noreturn]] void raiseWriteFailure(const std::string& fileName, int error) {
    throw EFileError("(StringToFile) Unable to write the file \"" + fileName + "\": " + std::strerror(error));
}

// A rename reaches the disk with its folder: without this a crash can bring the old file back.
int syncFolderOf(const std::string& fileName) {
    const std::string folder = extractFilePath(fileName);
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        // A folder that cannot be read cannot be synced either; the rename itself went through.
        return 0;
    }
    int error = 0;
    // EINVAL is the answer of a file system that cannot sync a folder and counts as success; any
    // other fsync error is returned for the caller to raise.
    if (::fsync(fd) != 0 && errno != EINVAL) {
        error = errno;
    }
    ::close(fd);
    return error;
}

std::string formatModificationTime(const struct stat& info) {
    std::tm local{};
    localtime_r(&info.st_mtime, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

} // namespace

TDynamicStringArray readTextLines(const std::string& fileName) {
    return splitLines(readWholeFile(fileName));
}

TDynamicStringArray splitLines(const std::string& text) {
    TDynamicStringArray lines;
    size_t start = 0;
    // For example, "a\r\nb\n" gives "a" and "b", and "\n\n" gives two empty lines. A CR anywhere
    // other than directly before a line break or the end of the text stays in the line.
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        size_t lineEnd = end;
        if (lineEnd > start && text[lineEnd - 1] == '\r') {
            --lineEnd;
        }
        lines.push_back(text.substr(start, lineEnd - start));
        start = end + 1;
    }
    return lines;
}

std::vector<TSourceLine> loadLinesWithIncludes(const std::string& includeFolder,
                                               const std::string& fileName) {
    static constexpr std::string_view kIncludePrefix = "INCLUDE: ";
    std::vector<TSourceLine> result;
    const TDynamicStringArray lines = readTextLines(fileName);
    // i counts every line of the file, blank ones included, so the stored number is the line's
    // real position. Included lines keep their own numbering and are stored untrimmed, blank ones
    // too.
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string line = trim(lines[i]);
        if (line.empty()) {
            continue;
        }
        if (StartsWith(line, kIncludePrefix, false)) {
            const std::string includedFile = line.substr(kIncludePrefix.size());
            // Only the tables of the codes folder are shared: a path out of it could read any file.
            const fs::path includedPath(includedFile);
            // This rejects "/etc/passwd", "../x" and "a/../../x" but accepts "sub/table.txt".
            // includeFolder is joined by plain concatenation, so it must end with its separator.
            if (includedFile.empty() || includedPath.is_absolute() ||
                std::any_of(includedPath.begin(), includedPath.end(),
                            [](const fs::path& part) { return part == ".."; })) {
                throw EDataFileError(
                    "(loadLinesWithIncludes) An included file must be in the codes folder: " +
                        inputExcerpt(includedFile),
                    fileName, static_cast<int>(i) + 1);
            }
            const std::string includedName = includeFolder + includedFile;
            const TDynamicStringArray included = readTextLines(includedName);
            for (size_t j = 0; j < included.size(); ++j) {
                result.push_back({included[j], includedName, static_cast<int>(j) + 1});
            }
        } else {
            result.push_back({line, fileName, static_cast<int>(i) + 1});
        }
    }
    return result;
}

TDynamicStringArray loadTStringsWithIncludes(const std::string& includeFolder, const std::string& fileName) {
    TDynamicStringArray result;
    for (TSourceLine& line : loadLinesWithIncludes(includeFolder, fileName)) {
        result.push_back(std::move(line.text));
    }
    return result;
}

void StringToFile(const std::string& text, const std::string& fileName) {
    // mkstemp puts the temporary file in the target's folder, so the rename stays within one file
    // system and replaces the target in one step.
    std::string tempName = fileName + ".tmp-XXXXXX";
    const int fd = mkstemp(tempName.data());
    if (fd < 0) {
        raiseWriteFailure(fileName, errno);
    }
    struct stat existing {};
    // mkstemp creates the file with mode 0600, so the existing file's permission bits are copied
    // instead, or 0644 is used for a new file.
    const mode_t mode = (::stat(fileName.c_str(), &existing) == 0) ? (existing.st_mode & 07777) : 0644;
    fchmod(fd, mode);
    const char* data = text.data();
    size_t left = text.size();
    int error = 0;
    while (left > 0) {
        const ssize_t written = ::write(fd, data, left);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            error = errno;
            break;
        }
        data += written;
        left -= static_cast<size_t>(written);
    }
    // The data is synced before the close and the rename, so the name never points at content that
    // has not reached the disk. Any failure up to the rename removes the temporary file and leaves
    // the target as it was.
    if (error == 0 && ::fsync(fd) != 0) {
        error = errno;
    }
    if (::close(fd) != 0 && error == 0) {
        error = errno;
    }
    if (error == 0 && std::rename(tempName.c_str(), fileName.c_str()) != 0) {
        error = errno;
    }
    if (error != 0) {
        ::unlink(tempName.c_str());
        raiseWriteFailure(fileName, error);
    }
    // By this point the target already holds the new text. A failed folder sync is still raised,
    // because the replacement may not survive a crash.
    if (const int folderError = syncFolderOf(fileName); folderError != 0) {
        raiseWriteFailure(fileName, folderError);
    }
}

void StringToFileKeepingBackup(const std::string& text, const std::string& fileName,
                               const std::string& operation) {
    if (fileExists(fileName)) {
        // For example, "codes/list.txt" is backed up as "codes/list.~txt", overwriting any earlier
        // backup; a missing target is written without one.
        const std::string backup = changeFileExt(fileName, ".~txt");
        if (!copyFile(fileName, backup, false)) {
            throw EFileError("(" + operation + ") Unable to make the backup copy: " + backup + ".");
        }
    }
    StringToFile(text, fileName);
}

std::string loadStringFromFile(const std::string& fileName) {
    if (!fileExists(fileName)) {
        throw EFileError("(loadStringFromFile) \"" + fileName + "\" does not exist.");
    }
    return readWholeFile(fileName);
}

std::string loadStringFromFile(const std::string& fileName, uint64_t maxBytes) {
    struct stat info {};
    // Only a regular file is measured before reading. A name that stat cannot see falls through to
    // the overload above, which raises that the file does not exist.
    if (::stat(fileName.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
        static_cast<uint64_t>(info.st_size) > maxBytes) {
        throw EFileError("(loadStringFromFile) \"" + fileName + "\" is " + std::to_string(info.st_size) +
                         " bytes long; at most " + std::to_string(maxBytes) + " were expected.");
    }
    return loadStringFromFile(fileName);
}

bool BuildFileList(const std::string& pattern, TDynamicStringArray* list, bool withDates) {
    if (list == nullptr) {
        throw EQuillonError("(BuildFileList) Output list parameter must not be NULL.");
    }
    const std::string folder = extractFilePath(pattern);
    std::string namePattern = extractFileName(pattern);
    if (namePattern == "*.*") {
        namePattern = "*"; // matches names without a dot too, as users expect
    }
    std::error_code ec;
    fs::directory_iterator it(folder.empty() ? "." : folder, ec);
    if (ec) {
        return false;
    }
    TDynamicStringArray names;
    // Names are collected separately and appended only after the whole folder was read, so a
    // failure part way returns false with list untouched.
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) {
            return false;
        }
        const std::string name = it->path().filename().string();
        if (fnmatch(namePattern.c_str(), name.c_str(), FNM_CASEFOLD) == 0) {
            names.push_back(name);
        }
    }
    // Names are sorted by byte value before any date is put in front, so withDates does not change
    // the order. A file that stat cannot read is listed without its date.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        struct stat info {};
        if (withDates && ::stat((folder + name).c_str(), &info) == 0) {
            list->push_back(formatModificationTime(info) + " " + name);
        } else {
            list->push_back(name);
        }
    }
    return true;
}

TDynamicStringArray FileListAsStrings(const std::string& pattern) {
    TDynamicStringArray names;
    // The result of BuildFileList is dropped, so a folder that cannot be searched gives an empty
    // list.
    BuildFileList(pattern, &names, false);
    return names;
}

TDynamicSampleArray loadRawAudioFile(const std::string& fileName) {
    const std::string bytes = readWholeFile(fileName);
    if (bytes.size() % 2 != 0) {
        throw EQuillonError("(loadRawAudioFile) Audio file size cannot be odd.");
    }
    TDynamicSampleArray samples(bytes.size() / 2);
    for (size_t i = 0; i < samples.size(); ++i) {
        const auto low = static_cast<uint8_t>(bytes[2 * i]);
        const auto high = static_cast<uint8_t>(bytes[2 * i + 1]);
        // For example, bytes 0x34 0x12 give 0x1234, and bytes 0xFF 0xFF give -1 through the cast
        // of 0xFFFF.
        samples[i] = static_cast<int16_t>(static_cast<uint16_t>(low | (high << 8)));
    }
    return samples;
}

bool fileExists(const std::string& fileName) {
    std::error_code ec;
    return fs::is_regular_file(fileName, ec);
}

bool directoryExists(const std::string& path) {
    std::error_code ec;
    return fs::is_directory(path, ec);
}

bool forceDirectories(const std::string& path) {
    std::error_code ec;
    fs::create_directories(path, ec);
    // Success is judged by whether the folder exists afterwards, so an already existing folder
    // also gives true.
    return directoryExists(path);
}

bool copyFile(const std::string& source, const std::string& destination, bool failIfExists) {
    // Put in place whole, as StringToFile does: a copy cut short (the program killed, the disk full)
    // never leaves a half-written destination, such as a torn backup beside a file being saved.
    if (failIfExists && fileExists(destination)) {
        return false;
    }
    // An EQuillonError raised while reading or writing becomes false.
    try {
        StringToFile(loadStringFromFile(source), destination);
    } catch (const EQuillonError&) {
        return false;
    }
    return true;
}

std::string extractFilePath(const std::string& fileName) {
    const size_t slash = fileName.rfind('/');
    return slash == std::string::npos ? std::string() : fileName.substr(0, slash + 1);
}

std::string extractFileName(const std::string& fileName) {
    const size_t slash = fileName.rfind('/');
    return slash == std::string::npos ? fileName : fileName.substr(slash + 1);
}

std::string changeFileExt(const std::string& fileName, const std::string& ext) {
    // A dot counts only when it lies in the name part: "v1.2/readme" gets the extension added, and
    // "a.b.c" becomes "a.b" plus ext.
    const size_t nameStart = fileName.rfind('/') == std::string::npos ? 0 : fileName.rfind('/') + 1;
    const size_t dot = fileName.rfind('.');
    if (dot == std::string::npos || dot < nameStart) {
        return fileName + ext;
    }
    return fileName.substr(0, dot) + ext;
}

std::string includeTrailingPathDelimiter(const std::string& path) {
    return (!path.empty() && path.back() == '/') ? path : path + "/";
}

bool isPlainFileName(std::string_view name) {
    // 255 bytes: the longest name a Linux file system keeps.
    return !hasControlCharacters(name) && !name.empty() && name.size() <= 255 && name != "." &&
           name.find_first_of("/\\") == std::string_view::npos && name.find("..") == std::string_view::npos;
}

bool isPlainScriptName(std::string_view name) {
    const std::string extension = std::string(".") + SCRIPT_FILE_EXTENSION;
    // The name must be longer than the extension, so the extension alone fails, and it must equal
    // its trimmed form, so " a.rsm" fails.
    return isPlainFileName(name) && name.size() > extension.size() && trim(name) == name &&
           sameText(name.substr(name.size() - extension.size()), extension);
}

} // namespace quillon
