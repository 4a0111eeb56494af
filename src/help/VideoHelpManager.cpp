/*
 * Reads a video help table into topic entries, and turns a video location into a filled host page
 * on disk. LoadFromFile parses "topic, location, location" lines and sorts them by topic. The
 * lookups scan that sorted list and return the first match, ignoring letter case.
 * prepareVideoHostPage first checks the location's scheme and, for files, that the file exists. It
 * then reads the template page, replaces its place-holder with the escaped location, writes the
 * result and returns its path. The helpers in the unnamed namespace supply the scheme, file path
 * and HTML text for those steps.
 */
#include "VideoHelpManager.h"

#include "AppPaths.h"
#include "FileHelpers.h"
#include "QuillonError.h"
#include "SharedConstants.h"

#include <algorithm>
#include <cctype>

namespace quillon {

TVideoHelpManager::TVideoHelpManager(std::string robotName, const std::string& fileName)
    : robotName_(std::move(robotName)) {
    // Loads at once, so a constructed manager either holds the table or has raised the loader's
    // error.
    LoadFromFile(fileName);
}

void TVideoHelpManager::LoadFromFile(const std::string& fileName) {
    // Clearing first makes a second call replace the table instead of adding to it.
    entries_.clear();
    const std::vector<TSourceLine> lines = loadLinesWithIncludes(robotCodesPath(), fileName);
    // Only an empty line list raises here. A file of only blank and "//" lines passes and leaves
    // the table empty.
    if (lines.empty()) {
        throw EDataFileError("(TVideoHelpManager.LoadFromFile) Video help linkage table file is empty.",
                             fileName, 0);
    }
    for (const TSourceLine& origin : lines) {
        const std::string line = trim(origin.text);
        if (line.empty() || StartsWith(line, "//", false)) {
            continue;
        }
        const TDynamicStringArray fields = Split(line, ',', true);
        // Exactly three fields are required. A line missing a comma, or with one too many, raises
        // with the file and line it was read from, which may be an included file.
        if (fields.size() != 3) {
            throw EDataFileError(
                "(TVideoHelpManager.parseGroupLine) Invalid item line, incorrect number of fields: " +
                    std::string(CRLF) + inputExcerpt(line),
                origin.fileName, origin.lineNumber);
        }
        entries_.push_back({fields[0], fields[1], fields[2]});
    }
    // The stable sort keeps file order among topics that differ only in letter case.
    // findVideoHelpObject scans from the front, so it returns the one read first.
    std::stable_sort(entries_.begin(), entries_.end(),
                     [](const TVideoHelpObject& a, const TVideoHelpObject& b) {
                         return compareText(a.topic, b.topic) < 0;
                     });
}

// A linear scan; the returned pointer points into entries_ and stays valid until the next
// LoadFromFile clears it.
const TVideoHelpObject* TVideoHelpManager::findVideoHelpObject(const std::string& topic) const {
    for (const TVideoHelpObject& entry : entries_) {
        if (sameText(entry.topic, topic)) {
            return &entry;
        }
    }
    return nullptr;
}

// The same lookup as findVideoHelpObject, for callers that treat a missing topic as an error.
const TVideoHelpObject& TVideoHelpManager::getVideoHelpObjectByName(const std::string& topic) const {
    const TVideoHelpObject* entry = findVideoHelpObject(topic);
    if (entry == nullptr) {
        throw EQuillonError("(TVideoHelpManager.validateCommandIndex) Invalid command index.");
    }
    return *entry;
}

namespace {

const char* const kPlaceHolder = "%%VIDEO_FILE_NAME%%";

// The scheme of an address ("http" of "http://..."), or empty for a file path. A colon after a
// folder separator belongs to a file name.
std::string schemeOf(const std::string& location) {
    const size_t colon = location.find(':');
    if (colon == std::string::npos || colon == 0 || !std::isalpha(static_cast<unsigned char>(location[0]))) {
        return {};
    }
    const bool schemeCharacters = std::all_of(location.begin(), location.begin() + colon, [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
    });
    return schemeCharacters ? lowerCase(location.substr(0, colon)) : std::string();
}

// Only called after isxdigit has passed, so 'A' and 'a' both give 10.
int hexValue(char c) {
    return std::isdigit(static_cast<unsigned char>(c))
               ? c - '0'
               : std::tolower(static_cast<unsigned char>(c)) - 'a' + 10;
}

// The path of a "file:" address: "file:///path" or "file://localhost/path", %XX escapes decoded;
// empty for a file on another host or a relative one.
std::string fileAddressPath(const std::string& address) {
    std::string rest = address.substr(std::string("file:").size());
    if (StartsWith(rest, "//localhost/", false)) {
        rest = rest.substr(std::string("//localhost").size());
    } else if (StartsWith(rest, "///", true)) {
        rest = rest.substr(2);
    } else if (!StartsWith(rest, "/", true) || StartsWith(rest, "//", true)) {
        return {};
    }
    std::string path;
    for (size_t i = 0; i < rest.size(); ++i) {
        // A '%' is decoded only when two hex digits follow it, otherwise it is copied. So
        // "/My%20Videos" becomes "/My Videos", while "/50%" stays as it is.
        if (rest[i] == '%' && i + 2 < rest.size() && std::isxdigit(static_cast<unsigned char>(rest[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(rest[i + 2]))) {
            path += static_cast<char>(hexValue(rest[i + 1]) * 16 + hexValue(rest[i + 2]));
            i += 2;
        } else {
            path += rest[i];
        }
    }
    return path;
}

// A "#section" or "?query" after a file name is not part of the file.
bool isExistingVideoFile(const std::string& location, const std::string& scheme) {
    // "intro.mp4?t=10" is checked as "intro.mp4". The suffix stays in the location that is written
    // to the page.
    std::string file = location.substr(0, location.find_first_of("#?"));
    if (scheme == "file") {
        file = fileAddressPath(file);
    } else if (!file.empty() && file.front() != '/') {
        file = GetExePath() + file;
    }
    return !file.empty() && fileExists(file);
}

// The location goes into attributes of the host page.
std::string escapeHtml(const std::string& text) {
    std::string escaped;
    // Each of the five characters that could close an attribute or open a tag is replaced; every
    // other byte, UTF-8 included, passes through.
    for (char c : text) {
        switch (c) {
        case '&':
            escaped += "&amp;";
            break;
        case '<':
            escaped += "&lt;";
            break;
        case '>':
            escaped += "&gt;";
            break;
        case '"':
            escaped += "&quot;";
            break;
        case '\'':
            escaped += "&#39;";
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

} // namespace

std::string prepareVideoHostPage(const std::string& location, bool autoplay) {
    // The page hands the location to the browser, which would run a "javascript:" address.
    const std::string scheme = schemeOf(location);
    // Both checks run before any file is read or written, so a refused location leaves nothing
    // behind.
    if (hasControlCharacters(location) ||
        !(scheme.empty() || scheme == "http" || scheme == "https" || scheme == "file")) {
        throw EQuillonError("(VIDEOHELPMANAGER::loadVideoFile) Refused the video location \"" + location +
                            "\": only http, https and file locations can be shown.");
    }
    const bool webAddress = scheme == "http" || scheme == "https";
    // Web addresses are not checked; only a file location must exist at this point.
    if (!webAddress && !isExistingVideoFile(location, scheme)) {
        throw EQuillonError("(VIDEOHELPMANAGER::loadVideoFile) Unable to find the video file: " + location);
    }
    const std::string folder = GetExePath() + VIDEO_FOLDER;
    const std::string templatePage = folder + VIDEO_HELP_TEMPLATE_PAGE;
    if (!fileExists(templatePage)) {
        throw EQuillonError("(VIDEOHELPMANAGER::loadVideoFile) Unable to find the template host web page: " +
                            templatePage);
    }
    const std::string page = loadStringFromFile(templatePage);
    // Checked before the ready folder is created, so a template without the place-holder writes no
    // page.
    if (page.find(kPlaceHolder) == std::string::npos) {
        throw EQuillonError(
            "(VIDEOHELPMANAGER::loadVideoFile) Unable to find the substitution variable in the "
            "template video host page: " +
            std::string(kPlaceHolder));
    }
    // An installed tree is read-only: the page is written among the user's files, and a location relative
    // to the program folder becomes an absolute path, as the page would otherwise look beside itself.
    std::string target = location;
    std::string readyFolder = folder;
    if (!portableTree()) {
        readyFolder = userDataDirectory() + VIDEO_FOLDER;
        // The folder is created only when it is missing; an existing one is reused.
        if (!directoryExists(readyFolder) && !forceDirectories(readyFolder)) {
            throw EFileError("(VIDEOHELPMANAGER::loadVideoFile) Unable to create directory: " + readyFolder +
                             ".");
        }
        if (scheme.empty() && !target.empty() && target.front() != '/') {
            target = GetExePath() + target;
        }
    }
    const std::string readyPage = readyFolder + VIDEO_HELP_READY_PAGE;
    // The autoplay flag is appended before escaping, so "a.mp4" goes into the page as
    // "a.mp4&amp;autoplay=1".
    StringToFile(ReplaceString(page, kPlaceHolder, escapeHtml(autoplay ? target + "&autoplay=1" : target)),
                 readyPage);
    return readyPage;
}

} // namespace quillon
