/*
 * Reads and edits an INI-style settings file by loading all of its lines, finding sections and
 * keys by case-insensitive text comparison, and writing every line back. Each read method calls
 * readLines afresh, so nothing is cached between calls. Each change takes the in-process mutex,
 * then the file lock, then reads through readLinesToChange, edits the line array and rewrites the
 * whole file with writeLines. The rewrite keeps the byte order mark and line-ending style found on
 * reading.
 */
#include "IniFile.h"

#include "Conversions.h"
#include "FileHelpers.h"
#include "FileLock.h"
#include "QuillonError.h"

#include <charconv>
#include <mutex>
#include <optional>
#include <string_view>

namespace quillon {

namespace {

// Serialises read-modify-write cycles of this process so two threads cannot lose each other's keys; a
// file lock does the same between processes (other instances, Velloc).
std::mutex writeMutex;

// Editors that write UTF-8 may start the file with it; it is read past and written back.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Carries what writeLines needs to reproduce the file's framing: the split lines, whether CR LF
// was seen and whether a byte order mark preceded the text.
struct IniLines {
    TDynamicStringArray lines;
    bool crlf = false;
    bool byteOrderMark = false;
    // Why the existing file could not be read; empty when it was read or does not exist.
    std::string unreadable;
};

// A missing file gives an empty IniLines with an empty reason, which readers treat as all defaults
// and writers as a new file.
IniLines readLines(const std::string& fileName) {
    IniLines result;
    if (!fileExists(fileName)) {
        return result;
    }
    try {
        std::string text = loadStringFromFile(fileName);
        if (text.find('\0') != std::string::npos) {
            result.unreadable =
                "The settings file \"" + fileName + "\" holds NUL bytes: it is not a text file.";
            return result;
        }
        if (text.starts_with(kByteOrderMark)) {
            result.byteOrderMark = true;
            text.erase(0, kByteOrderMark.size());
        }
        // A single CR LF anywhere makes every line be written back with CR LF, so a file with
        // mixed endings is made uniform on the next write.
        result.crlf = text.find("\r\n") != std::string::npos;
        result.lines = splitLines(text);
    } catch (const EQuillonError& error) {
        // Readers get the defaults; writers must not replace what they could not read.
        result.unreadable = error.what();
    }
    return result;
}

// The lines a write changes; raises when the file exists but cannot be read, since writing what was
// read would replace every setting in it.
IniLines readLinesToChange(const std::string& fileName, const char* operation) {
    IniLines ini = readLines(fileName);
    if (!ini.unreadable.empty()) {
        // The operation name tells the user which change was refused, and the reason readLines
        // recorded follows it.
        throw EFileError("(TIniFile." + std::string(operation) + ") The settings file \"" + fileName +
                         "\" cannot be read, so nothing was written to it. " + ini.unreadable);
    }
    return ini;
}

// Blanks are dropped outside and inside the brackets: "  [ Main ]  " gives "Main", and "[]" gives
// an empty name.
std::optional<std::string> sectionName(const std::string& line) {
    const std::string t = trim(line);
    if (t.size() >= 2 && t.front() == '[' && t.back() == ']') {
        return trim(t.substr(1, t.size() - 2));
    }
    return std::nullopt;
}

// Key of a "key=value" line, or nothing for comments and other lines.
std::optional<std::string> keyName(const std::string& line) {
    const std::string t = trim(line);
    // A leading ';' marks a comment; a leading '[' also covers a broken header such as "[Main=1",
    // which sectionName rejects, so it is never taken for a key.
    if (t.empty() || t.front() == ';' || t.front() == '[') {
        return std::nullopt;
    }
    const size_t eq = t.find('=');
    if (eq == std::string::npos) {
        return std::nullopt;
    }
    return trim(t.substr(0, eq));
}

// Called only on lines keyName accepted, so the '=' is present. One pair of matching quotes is
// removed: "title = 'a b'" gives a b, while "x = 'a" keeps its quote.
std::string valueOf(const std::string& line) {
    std::string value = trim(line.substr(line.find('=') + 1));
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        value = value.substr(1, value.size() - 2);
    }
    return value;
}

// Index range [first, last) of the lines belonging to a section (after its header), or nothing.
std::optional<std::pair<size_t, size_t>> findSection(const TDynamicStringArray& lines,
                                                     const std::string& section) {
    // Only the first matching header counts, so a section repeated later is never searched. The
    // range runs to the next header or the end, so blank and comment lines before the next header
    // belong to it.
    for (size_t i = 0; i < lines.size(); ++i) {
        const auto name = sectionName(lines[i]);
        if (name && sameText(*name, section)) {
            size_t end = i + 1;
            while (end < lines.size() && !sectionName(lines[end])) {
                ++end;
            }
            return std::make_pair(i + 1, end);
        }
    }
    return std::nullopt;
}

std::optional<size_t> findKey(const TDynamicStringArray& lines, const std::string& section,
                              const std::string& key) {
    const auto range = findSection(lines, section);
    if (!range) {
        return std::nullopt;
    }
    for (size_t i = range->first; i < range->second; ++i) {
        const auto name = keyName(lines[i]);
        if (name && sameText(*name, key)) {
            return i;
        }
    }
    return std::nullopt;
}

void writeLines(const std::string& fileName, const IniLines& ini) {
    // Every line, the last one included, gets a terminator, so the written file always ends with a
    // line break.
    const char* eol = ini.crlf ? "\r\n" : "\n";
    std::string text(ini.byteOrderMark ? kByteOrderMark : std::string_view());
    for (const std::string& line : ini.lines) {
        text += line;
        text += eol;
    }
    StringToFile(text, fileName);
}

std::string formatFloat(double value) {
    char buffer[64];
    // std::to_chars without a format gives the shortest text that reads back to the same double
    // and does not depend on the locale: 0.1 is written as "0.1".
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return ec == std::errc() ? std::string(buffer, end) : std::string("0");
}

} // namespace

TIniFile::TIniFile(std::string fileName) : fileName_(std::move(fileName)) {}

std::string TIniFile::readString(const std::string& section, const std::string& key,
                                 const std::string& defaultValue) const {
    const IniLines ini = readLines(fileName_);
    const auto index = findKey(ini.lines, section, key);
    return index ? valueOf(ini.lines[*index]) : defaultValue;
}

int32_t TIniFile::readInteger(const std::string& section, const std::string& key,
                              int32_t defaultValue) const {
    // The empty default makes an absent key and a key with an empty value both give defaultValue,
    // as does text that strToInt rejects.
    const std::string text = readString(section, key, {});
    try {
        return text.empty() ? defaultValue : strToInt(text);
    } catch (const EQuillonError&) {
        return defaultValue;
    }
}

bool TIniFile::readBool(const std::string& section, const std::string& key, bool defaultValue) const {
    // Any nonzero integer reads as true; text that is not an integer gives the default.
    return readInteger(section, key, defaultValue ? 1 : 0) != 0;
}

double TIniFile::readFloat(const std::string& section, const std::string& key, double defaultValue) const {
    const std::string text = readString(section, key, {});
    try {
        return text.empty() ? defaultValue : myVal(text);
    } catch (const EQuillonError&) {
        return defaultValue;
    }
}

void TIniFile::writeString(const std::string& section, const std::string& key, const std::string& value) {
    // The file is read only after both locks are held, so a change another writer saved meanwhile
    // is part of what gets rewritten.
    const std::lock_guard lock(writeMutex);
    const TFileLock otherProcesses(fileName_);
    IniLines ini = readLinesToChange(fileName_, "writeString");
    const std::string entry = key + "=" + value;
    if (const auto index = findKey(ini.lines, section, key)) {
        // The stored spelling of the key stays, as hand-edited files expect.
        ini.lines[*index] = *keyName(ini.lines[*index]) + "=" + value;
    } else if (const auto range = findSection(ini.lines, section)) {
        // After the section's last non-blank line, so the blank line before the next section stays.
        size_t insertAt = range->second;
        // Lines "[Main]", "a=1", "", "[Other]" give the range [1, 3); the blank at index 2 is
        // stepped back over, so "b=2" goes in at index 2, ahead of the blank.
        while (insertAt > range->first && trim(ini.lines[insertAt - 1]).empty()) {
            --insertAt;
        }
        ini.lines.insert(ini.lines.begin() + static_cast<std::ptrdiff_t>(insertAt), entry);
    } else {
        // A new section goes at the end, with one blank line before it unless the file is empty or
        // already ends with a blank line.
        if (!ini.lines.empty() && !trim(ini.lines.back()).empty()) {
            ini.lines.emplace_back();
        }
        ini.lines.push_back("[" + section + "]");
        ini.lines.push_back(entry);
    }
    writeLines(fileName_, ini);
}

void TIniFile::writeInteger(const std::string& section, const std::string& key, int32_t value) {
    writeString(section, key, SStr(value));
}

void TIniFile::writeBool(const std::string& section, const std::string& key, bool value) {
    writeString(section, key, value ? "1" : "0");
}

void TIniFile::writeFloat(const std::string& section, const std::string& key, double value) {
    writeString(section, key, formatFloat(value));
}

std::string TIniFile::unreadableReason() const {
    // Reads the file again, so the answer reflects its state now.
    return readLines(fileName_).unreadable;
}

bool TIniFile::sectionExists(const std::string& section) const {
    return findSection(readLines(fileName_).lines, section).has_value();
}

bool TIniFile::valueExists(const std::string& section, const std::string& key) const {
    return findKey(readLines(fileName_).lines, section, key).has_value();
}

// Keys come in file order with their stored spelling; a key that appears twice is listed twice.
TDynamicStringArray TIniFile::readSection(const std::string& section) const {
    const IniLines ini = readLines(fileName_);
    TDynamicStringArray keys;
    if (const auto range = findSection(ini.lines, section)) {
        for (size_t i = range->first; i < range->second; ++i) {
            if (const auto name = keyName(ini.lines[i])) {
                keys.push_back(*name);
            }
        }
    }
    return keys;
}

TDynamicStringArray TIniFile::readSections() const {
    TDynamicStringArray sections;
    for (const std::string& line : readLines(fileName_).lines) {
        if (const auto name = sectionName(line)) {
            sections.push_back(*name);
        }
    }
    return sections;
}

void TIniFile::deleteKey(const std::string& section, const std::string& key) {
    const std::lock_guard lock(writeMutex);
    const TFileLock otherProcesses(fileName_);
    IniLines ini = readLinesToChange(fileName_, "deleteKey");
    // Nothing is written when the key is absent, so the file is left untouched.
    if (const auto index = findKey(ini.lines, section, key)) {
        ini.lines.erase(ini.lines.begin() + static_cast<std::ptrdiff_t>(*index));
        writeLines(fileName_, ini);
    }
}

void TIniFile::eraseSection(const std::string& section) {
    const std::lock_guard lock(writeMutex);
    const TFileLock otherProcesses(fileName_);
    IniLines ini = readLinesToChange(fileName_, "eraseSection");
    if (const auto range = findSection(ini.lines, section)) {
        // range->first - 1 is the header itself; the erase runs up to the next header, taking the
        // section's keys, comments and trailing blank lines with it.
        ini.lines.erase(ini.lines.begin() + static_cast<std::ptrdiff_t>(range->first - 1),
                        ini.lines.begin() + static_cast<std::ptrdiff_t>(range->second));
        writeLines(fileName_, ini);
    }
}

} // namespace quillon
