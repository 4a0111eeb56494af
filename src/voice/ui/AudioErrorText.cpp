#include "AudioErrorText.h"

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
    return "Unknown audio error";
}

} // namespace quillon
