#pragma once

#include <string>
#include <vector>

namespace quillon {

// One entry of a video help table: a topic (a command name or a help video's name) and up to two
// video locations (a web address or a file, relative ones lying in the program folder).
struct TVideoHelpObject {
    std::string topic;
    std::string firstVideo;
    std::string secondVideo;
};

// A video help table: "topic, location, location" lines in the codes folder, read with includes,
// looked up by topic ignoring letter case.
class TVideoHelpManager {
public:
    TVideoHelpManager(std::string robotName, const std::string& fileName);

    void LoadFromFile(const std::string& fileName);
    // Raises for a topic the table does not have.
    const TVideoHelpObject& getVideoHelpObjectByName(const std::string& topic) const;
    const TVideoHelpObject* findVideoHelpObject(const std::string& topic) const;
    int count() const { return static_cast<int>(entries_.size()); }
    const TVideoHelpObject& entry(int index) const { return entries_.at(static_cast<size_t>(index)); }

private:
    std::string robotName_;
    std::vector<TVideoHelpObject> entries_; // sorted by topic, letter case ignored
};

// Fills the video host page for a location (escaped for HTML) and returns the path of the filled page;
// raises when the location is an address of another scheme than http, https or file, when it is
// neither a web address nor an existing file, or when the template is missing or lacks its
// place-holder. A relative file location starts at the program folder; a "#section" or "?query" after
// a file name is not part of the file.
std::string prepareVideoHostPage(const std::string& location, bool autoplay);

} // namespace quillon
