#pragma once

#include "TextHelpers.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quillon {

using TDynamicSampleArray = std::vector<int16_t>;

// Lines of a text, LF or CR LF ended; a final line break adds no empty line.
TDynamicStringArray splitLines(const std::string& text);
// Lines of a text file; raises the file-open error when it cannot be read.
TDynamicStringArray readTextLines(const std::string& fileName);

// One line of a data file and where it came from, for messages that name the file and line.
struct TSourceLine {
    std::string text;
    std::string fileName;
    int lineNumber = 0;
};

// The lines of loadTStringsWithIncludes with their origins.
std::vector<TSourceLine> loadLinesWithIncludes(const std::string& includeFolder, const std::string& fileName);

// The file's lines trimmed, empty ones dropped, each "INCLUDE: name" line replaced by the untrimmed
// lines of includeFolder + name (not expanded further). Comment lines are kept for the caller.
TDynamicStringArray loadTStringsWithIncludes(const std::string& includeFolder, const std::string& fileName);

// Replaces the file as a whole: the text goes to a temporary file beside it that is synced and then
// renamed over it, and the folder is synced, so a failed write or a crash never leaves a half-written
// file behind.
void StringToFile(const std::string& text, const std::string& fileName);
// The same, keeping the previous content as "<name>.~txt" first; operation names the caller in the
// error raised when the backup cannot be made (the file is then left alone).
void StringToFileKeepingBackup(const std::string& text, const std::string& fileName,
                               const std::string& operation);
std::string loadStringFromFile(const std::string& fileName);
// As above, refusing a file longer than maxBytes before reading it.
std::string loadStringFromFile(const std::string& fileName, uint64_t maxBytes);

// Appends the names matching a wildcard pattern ("folder/*.rsm"; letter case ignored, "." and ".."
// left out), sorted by name, optionally each behind its "yyyy-mm-dd hh:mm:ss" modification time.
// False when the folder cannot be searched.
bool BuildFileList(const std::string& pattern, TDynamicStringArray* list, bool withDates);
TDynamicStringArray FileListAsStrings(const std::string& pattern);

// Raw little-endian 16-bit samples with no header.
TDynamicSampleArray loadRawAudioFile(const std::string& fileName);

bool fileExists(const std::string& fileName);
bool directoryExists(const std::string& path);
// Creates the folder and any missing parents; false on failure.
bool forceDirectories(const std::string& path);
// Copies a file, replacing the destination as a whole like StringToFile; with failIfExists an existing
// destination is left alone and false returned.
bool copyFile(const std::string& source, const std::string& destination, bool failIfExists);

// Folder part including the trailing separator, or empty.
std::string extractFilePath(const std::string& fileName);
std::string extractFileName(const std::string& fileName);
// Replaces the extension of the name part (or adds one); ext includes its dot.
std::string changeFileExt(const std::string& fileName, const std::string& ext);
std::string includeTrailingPathDelimiter(const std::string& path);

// A name that comes from a data file or another process and becomes one entry of a folder: not
// empty, no folder separator ("/" or "\"), no "..", no control characters, so it cannot reach
// outside the folder it is put in; at most 255 bytes.
bool isPlainFileName(std::string_view name);
// A plain file name of a script: as above, without surrounding blanks, ending in ".rsm".
bool isPlainScriptName(std::string_view name);

} // namespace quillon
