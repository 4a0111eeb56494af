/*
 * Builds the script bank's page addresses, filters where its browser may go, and checks what it
 * downloads before it becomes a script. The constructor normalises the site root, which the
 * address builders put in front and allowsNavigation compares against. A download goes through
 * acceptDownload: plainScriptName picks the name, checkDownloadedScript checks size, text,
 * parsing, structure and block count, and only then is the staging file renamed. Any failure on
 * that path removes the staging file before the error goes on.
 */
#include "ScriptBank.h"

#include "FileHelpers.h"
#include "QuillonError.h"
#include "RobosapienCommands.h"
#include "ScriptStructure.h"
#include "SharedConstants.h"

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace quillon {

namespace {

constexpr size_t kMaximumNameLength = 100;

// Query values go into the address as they are meant, whatever characters they hold.
std::string percentEncoded(const std::string& value) {
    static const char* const hex = "0123456789ABCDEF";
    std::string encoded;
    for (const char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        // Only unreserved characters pass through; every other byte becomes %XY, so "a b/é" gives
        // "a%20b%2F%C3%A9".
        if (std::isalnum(byte) != 0 || c == '-' || c == '_' || c == '.' || c == '~') {
            encoded += c;
        } else {
            encoded += '%';
            // High nibble first, then low nibble, in upper-case hex.
            encoded += hex[byte >> 4];
            encoded += hex[byte & 0x0F];
        }
    }
    return encoded;
}

// Only checkDownloadedScript calls this, which is why the prefix names it.
[[noreturn]] void refuse(const std::string& reason) {
    throw EQuillonError("(TScriptBank.checkDownloadedScript) " + reason);
}

} // namespace

// The root is trimmed before the slash is added, so "  x" becomes "x/"; an empty root stays empty
// and leaves configured() false.
TScriptBank::TScriptBank(const std::string& siteRoot) : siteRoot_(trim(siteRoot)) {
    if (!siteRoot_.empty() && siteRoot_.back() != '/') {
        siteRoot_ += '/';
    }
}

std::string TScriptBank::randomText(double random) {
    char text[32];
    // For a value in [0, 1) this gives nine decimals, e.g. 0.5 becomes "0.500000000", well inside
    // the 32-byte buffer.
    std::snprintf(text, sizeof text, "%10.9f", random);
    return text;
}

std::string TScriptBank::browseAddress(const std::string& robotName, double random) const {
    return siteRoot_ + "script_bank/browse_scripts.php?robot_id=" + percentEncoded(robotName) +
           "&r=" + randomText(random);
}

std::string TScriptBank::uploadFormAddress(const std::string& userScriptsFolder,
                                           const std::string& scriptFileName, double random) const {
    // The filename parameter is the script's file name without its folder or extension; both
    // folder and name are percent-encoded.
    return siteRoot_ + "script_bank/add_script_form.php?showheader=false&r=" + randomText(random) +
           "&performance=" + percentEncoded(userScriptsFolder) +
           "&filename=" + percentEncoded(changeFileExt(extractFileName(scriptFileName), ""));
}

bool TScriptBank::allowsNavigation(const std::string& address) const {
    // A javascript: address would run what the page chose in the bank's page: refused like other sites.
    if (address == "about:blank") {
        return true;
    }
    // An unconfigured bank has an empty root, so only "about:blank" passes; otherwise the address
    // must begin with the root and its trailing "/".
    return configured() && StartsWith(address, siteRoot_, false);
}

std::string TScriptBank::plainScriptName(const std::string& suggestedName) {
    // Checked on the raw name before anything is replaced, so "a/../b" is refused rather than
    // turned into "a____b".
    if (suggestedName.find_first_of("/\\") != std::string::npos ||
        suggestedName.find("..") != std::string::npos) {
        throw EQuillonError("(TScriptBank.plainScriptName) The file name \"" + inputExcerpt(suggestedName) +
                            "\" names a folder.");
    }
    std::string base = suggestedName;
    // Only the last extension goes: "my.song.rsm" leaves "my.song", whose dot the loop below turns
    // into "my_song".
    const size_t dot = base.rfind('.');
    if (dot != std::string::npos) {
        base.erase(dot);
    }
    for (char& c : base) {
        const auto byte = static_cast<unsigned char>(c);
        // Each byte of a multi-byte character is replaced on its own, so "é" becomes "__"; the
        // unsigned cast keeps isalnum defined for those bytes.
        if (byte >= 0x80 || (std::isalnum(byte) == 0 && c != ' ' && c != '-' && c != '_')) {
            c = '_';
        }
    }
    // Cut to 100 characters first, then trimmed; a name like ".rsm" ends up empty here and falls
    // back to the default name.
    base = trim(base.substr(0, kMaximumNameLength));
    if (base.empty()) {
        base = kDownloadedScriptName;
    }
    return base + "." + SCRIPT_FILE_EXTENSION;
}

TScriptFileContent TScriptBank::checkDownloadedScript(const std::string& fileName,
                                                      const TRobosapienCommands& commands) {
    std::error_code failure;
    // The error_code form reports a missing or unreadable file without throwing.
    const std::uintmax_t size = std::filesystem::file_size(fileName, failure);
    if (failure) {
        refuse("The downloaded file cannot be read: " + fileName);
    }
    if (size > kMaximumScriptBytes) {
        refuse("The file is " + std::to_string(size) + " bytes long; a script has at most " +
               std::to_string(kMaximumScriptBytes) + " bytes.");
    }
    // The size check above bounds this read; a NUL byte anywhere marks the file as not text.
    if (loadStringFromFile(fileName).find('\0') != std::string::npos) {
        refuse("The file is not a text file.");
    }
    TScriptFileContent content;
    // Structure errors are caught before the general handler so that their own reason is reported
    // without the prefix.
    try {
        content = TScriptFile::load(fileName, commands);
        // Downloaded, even a looping script's chains must end.
        TScriptStructure::check(*content.document, false);
    } catch (const EScriptStructureError& error) {
        refuse(error.reason);
    } catch (const std::exception& error) {
        refuse(std::string("The file is not a script of this robot: ") + error.what());
    }
    const TScriptDocument& document = *content.document;
    if (document.isEmptyScript()) {
        refuse("The file holds no command block.");
    }
    // The block count is count() less one, so a document whose count() is 1001 still passes.
    if (document.count() - 1 > kMaximumBlocks) {
        refuse("The file holds more than " + std::to_string(kMaximumBlocks) + " blocks.");
    }
    return content;
}

std::string TScriptBank::acceptDownload(const std::string& stagingFile, const std::string& suggestedName,
                                        const TRobosapienCommands& commands) {
    // Removal uses an error code, so cleanup inside a handler never throws in place of the real
    // error.
    std::error_code ignored;
    try {
        // The name is checked before the contents, so a suggestion naming a folder is refused
        // without parsing the file.
        const std::string name = plainScriptName(suggestedName);
        checkDownloadedScript(stagingFile, commands);
        const std::string path = extractFilePath(stagingFile) + name;
        std::filesystem::rename(stagingFile, path);
        return path;
    } catch (const std::filesystem::filesystem_error& error) {
        std::filesystem::remove(stagingFile, ignored);
        throw EFileError("(TScriptBank.acceptDownload) The script cannot be put in place: " +
                         std::string(error.what()));
    } catch (...) {
        std::filesystem::remove(stagingFile, ignored);
        throw;
    }
}

} // namespace quillon
