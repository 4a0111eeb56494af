/*
 * Loads a table that links help topics to video locations and writes a web page that hosts a
 * chosen video. The constructor loads the table once; LoadFromFile reads it with includes from the
 * robot codes folder, takes three comma-separated fields per line and orders the entries by topic.
 * Lookups scan that list, either returning null or raising when a topic is absent.
 * prepareVideoHostPage works on its own: it checks that the video can be found, fills the template
 * page's placeholder with the location and writes the result to a fixed ready page, whose path it
 * returns.
 */
#include "VideoHelpManager.h"

#include "AppPaths.h"
#include "FileHelpers.h"
#include "QuillonError.h"
#include "SharedConstants.h"

#include <algorithm>

namespace quillon {

TVideoHelpManager::TVideoHelpManager(std::string robotName, const std::string& fileName)
    : robotName_(std::move(robotName)) {
    LoadFromFile(fileName);
}

void TVideoHelpManager::LoadFromFile(const std::string& fileName) {
    // Clearing first makes a second load replace the table instead of adding to it.
    entries_.clear();
    const TDynamicStringArray lines = loadTStringsWithIncludes(robotCodesPath(), fileName);
    // Only a file with no lines at all is refused; a file of blanks and "//" comments loads as an
    // empty table.
    if (lines.empty()) {
        throw EQuillonError("(TVideoHelpManager.LoadFromFile) Video help linkage table file is empty.");
    }
    for (const std::string& rawLine : lines) {
        const std::string line = trim(rawLine);
        if (line.empty() || StartsWith(line, "//", false)) {
            continue;
        }
        const TDynamicStringArray fields = Split(line, ',', true);
        // Every line that is not blank or a comment must have exactly three fields, otherwise the
        // whole load fails and the offending line is quoted.
        if (fields.size() != 3) {
            throw EQuillonError(
                "(TVideoHelpManager.parseGroupLine) Invalid item line, incorrect number of fields: " +
                std::string(CRLF) + line);
        }
        entries_.push_back({fields[0], fields[1], fields[2]});
    }
    // The sort is stable, so for a repeated topic the earliest line of the file stays first and is
    // the one findVideoHelpObject returns.
    std::stable_sort(entries_.begin(), entries_.end(),
                     [](const TVideoHelpObject& a, const TVideoHelpObject& b) {
                         return compareText(a.topic, b.topic) < 0;
                     });
}

// Linear scan; returns a pointer into entries_, valid until the next LoadFromFile, or null when no
// topic matches.
const TVideoHelpObject* TVideoHelpManager::findVideoHelpObject(const std::string& topic) const {
    for (const TVideoHelpObject& entry : entries_) {
        if (sameText(entry.topic, topic)) {
            return &entry;
        }
    }
    return nullptr;
}

const TVideoHelpObject& TVideoHelpManager::getVideoHelpObjectByName(const std::string& topic) const {
    const TVideoHelpObject* entry = findVideoHelpObject(topic);
    if (entry == nullptr) {
        throw EQuillonError("(TVideoHelpManager.validateCommandIndex) Invalid command index.");
    }
    return *entry;
}

namespace {

const char* const kPlaceHolder = "%%VIDEO_FILE_NAME%%";

bool isExistingVideoFile(const std::string& location) {
    // Any fragment or query is cut off before the check, e.g. "intro.mp4#t=5" checks "intro.mp4";
    // a location starting with neither yields the whole string.
    std::string file = location.substr(0, location.find_first_of("#?"));
    if (file.empty()) {
        return false;
    }
    // A location without a leading "/" is taken relative to the executable's folder.
    if (file.front() != '/') {
        file = GetExePath() + file;
    }
    return fileExists(file);
}

} // namespace

std::string prepareVideoHostPage(const std::string& location, bool autoplay) {
    // Web addresses skip the existence check; only local locations must exist.
    const bool webAddress =
        isStringInString("http://", location, false) || isStringInString("https://", location, false);
    if (!webAddress && !isExistingVideoFile(location)) {
        throw EQuillonError("(VIDEOHELPMANAGER::loadVideoFile) Unable to find the video file: " + location);
    }
    const std::string folder = GetExePath() + VIDEO_FOLDER;
    const std::string templatePage = folder + VIDEO_HELP_TEMPLATE_PAGE;
    if (!fileExists(templatePage)) {
        throw EQuillonError("(VIDEOHELPMANAGER::loadVideoFile) Unable to find the template host web page: " +
                            templatePage);
    }
    const std::string page = loadStringFromFile(templatePage);
    if (page.find(kPlaceHolder) == std::string::npos) {
        throw EQuillonError(
            "(VIDEOHELPMANAGER::loadVideoFile) Unable to find the substitution variable in the "
            "template video host page: " +
            std::string(kPlaceHolder));
    }
    const std::string readyPage = folder + VIDEO_HELP_READY_PAGE;
    // With autoplay the location gets "&autoplay=1" appended, e.g. "v.mp4?s=1" becomes
    // "v.mp4?s=1&autoplay=1"; the ready page is overwritten on every call.
    StringToFile(ReplaceString(page, kPlaceHolder, autoplay ? location + "&autoplay=1" : location),
                 readyPage);
    return readyPage;
}

} // namespace quillon
