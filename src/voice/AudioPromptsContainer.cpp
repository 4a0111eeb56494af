/*
 * Keeps the prompt files added so far, each with the duration measured from its wave file when it
 * is added, and answers lookups by name. A name must be added before getDuration or
 * getFullPromptFilename is asked for it; otherwise both raise an invalid-name error.
 */
#include "AudioPromptsContainer.h"

#include "AppPaths.h"
#include "QuillonError.h"
#include "SharedConstants.h"
#include "TextHelpers.h"
#include "Trace.h"
#include "WaveStuff.h"

#include <algorithm>

namespace quillon {

namespace {

std::string promptPath(const std::string& fileName) {
    return audioFolder() + fileName;
}

} // namespace

void TAudioPromptsContainer::addAudioPrompt(const std::string& fileName) {
    const std::string path = promptPath(fileName);
    TWaveFile wave;
    std::string errorText;
    if (!wave.LoadWaveFile(path, errorText)) {
        throw EQuillonError("(TAudioPromptsContainer.loadOneAudioPrompt) Error loading: " + path +
                            " Details: " + errorText);
    }
    debugMessage("Audio file length in milliseconds: " + std::to_string(wave.durationMs()));
    // Only the name given is stored, not the path; getFullPromptFilename rebuilds the path from
    // it. Adding a name twice keeps two entries.
    prompts_.emplace_back(fileName, wave.durationMs());
}

const std::pair<std::string, int64_t>& TAudioPromptsContainer::promptOrDie(const std::string& fileName,
                                                                           const char* operation) const {
    // This is a linear search, so among entries that match under sameText, the one added earliest
    // is returned.
    const auto found = std::find_if(prompts_.begin(), prompts_.end(),
                                    [&](const auto& prompt) { return sameText(prompt.first, fileName); });
    if (found == prompts_.end()) {
        throw EQuillonError(std::string("(TAudioPromptsContainer.") + operation +
                            ") invalid audio prompt file name: " + fileName);
    }
    return *found;
}

int64_t TAudioPromptsContainer::getDuration(const std::string& fileName) const {
    return promptOrDie(fileName, "getDuration").second;
}

std::string TAudioPromptsContainer::getFullPromptFilename(const std::string& fileName) const {
    // The stored spelling is used, not the caller's, so a lookup in different letter case still
    // yields the path as it was added.
    return promptPath(promptOrDie(fileName, "getFullPromptFilename").first);
}

} // namespace quillon
