#pragma once

#include "TextHelpers.h"

#include <string>

namespace quillon {

// A configuration file with the semantics of Windows profile files: sections in square brackets,
// "key=value" lines, section and key names compared ignoring letter case. Every read opens the
// file and every write reaches the disk at once, so other windows and programs see it immediately;
// a missing file or key gives the default. Lines the class does not understand are kept. A file that
// exists but cannot be read gives the defaults too, and every write to it raises instead of replacing it.
class TIniFile {
public:
    explicit TIniFile(std::string fileName);

    const std::string& fileName() const { return fileName_; }

    std::string readString(const std::string& section, const std::string& key,
                           const std::string& defaultValue) const;
    int32_t readInteger(const std::string& section, const std::string& key, int32_t defaultValue) const;
    bool readBool(const std::string& section, const std::string& key, bool defaultValue) const;
    double readFloat(const std::string& section, const std::string& key, double defaultValue) const;

    void writeString(const std::string& section, const std::string& key, const std::string& value);
    void writeInteger(const std::string& section, const std::string& key, int32_t value);
    // Stored as "1" or "0".
    void writeBool(const std::string& section, const std::string& key, bool value);
    void writeFloat(const std::string& section, const std::string& key, double value);

    // Why the file exists but cannot be read (it names the file and the system's reason); empty when it
    // can be read or does not exist.
    std::string unreadableReason() const;
    bool sectionExists(const std::string& section) const;
    bool valueExists(const std::string& section, const std::string& key) const;
    TDynamicStringArray readSection(const std::string& section) const;
    TDynamicStringArray readSections() const;
    void deleteKey(const std::string& section, const std::string& key);
    void eraseSection(const std::string& section);

private:
    std::string fileName_;
};

} // namespace quillon
