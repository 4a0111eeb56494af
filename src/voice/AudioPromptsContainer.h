#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace quillon {

// The spoken prompts of the program's audio folder with their lengths, measured once when each is
// added. Names are matched without regard to letter case; the first of equal names wins.
class TAudioPromptsContainer {
public:
    // Reads the program folder + "audio/" + fileName as a wave file; raises the reader's reason when
    // it cannot.
    void addAudioPrompt(const std::string& fileName);
    int64_t getDuration(const std::string& fileName) const;
    // The program folder + "audio/" + the name as it was added.
    std::string getFullPromptFilename(const std::string& fileName) const;

    size_t count() const { return prompts_.size(); }

private:
    // The entry of fileName; raises the invalid-name error of operation when there is none.
    const std::pair<std::string, int64_t>& promptOrDie(const std::string& fileName,
                                                       const char* operation) const;

    std::vector<std::pair<std::string, int64_t>> prompts_;
};

} // namespace quillon
