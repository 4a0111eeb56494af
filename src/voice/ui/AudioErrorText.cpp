/*
 * Turns audio failures into sentences a window can show. A Qt audio error code maps to a fixed
 * phrase, worded for recording or for playback. An exception message is cut down to the words of
 * each of its lines and placed after a sentence saying what cannot be done.
 */
#include "AudioErrorText.h"

#include <algorithm>

namespace quillon {

std::string audioErrorText(QAudio::Error error, bool recording) {
    switch (error) {
    case QAudio::NoError:
        return "No error";
    case QAudio::OpenError:
        return "The audio device could not be opened";
    case QAudio::IOError:
        return recording ? "Reading from the audio device failed" : "Writing to the audio device failed";
    case QAudio::UnderrunError:
        return recording ? "The audio device delivered no data in time"
                         : "The audio device was not given data in time";
    case QAudio::FatalError:
        return "The audio device is no longer available";
    }
    // Reached only for a value that none of the cases above returns for.
    return "Unknown audio error";
}

std::string audioProblemText(const std::string& error, bool recording) {
    std::string reason;
    // "(TClass.method) Text: \r\nreason" and "(...) -> \r\n(...) reason": only the words of each line.
    size_t start = 0;
    // Using <= rather than < gives an empty message one empty line, so the reason stays empty and
    // the result is just "No sound can be played." or "No sound can be recorded.".
    while (start <= error.size()) {
        const size_t end = std::min(error.find('\n', start), error.size());
        std::string line = error.substr(start, end - start);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) {
            line.pop_back();
        }
        // A line that starts with "(" but has no ") " in it is dropped entirely. Example: "(TA.b)
        // Text: \r" becomes "(TA.b) Text:" once trimmed, then "Text:"; with a next line "reason"
        // the whole result is "No sound can be played: Text: reason".
        if (!line.empty() && line.front() == '(') {
            const size_t close = line.find(") ");
            line = close == std::string::npos ? std::string() : line.substr(close + 2);
        }
        // A chaining line such as "(TA.b) -> " trims to "(TA.b) ->" and then to "->", which adds
        // no words and is skipped.
        if (!line.empty() && line != "->") {
            reason += (reason.empty() ? "" : " ") + line;
        }
        start = end + 1;
    }
    return std::string(recording ? "No sound can be recorded" : "No sound can be played") +
           (reason.empty() ? "." : ": " + reason);
}

} // namespace quillon
