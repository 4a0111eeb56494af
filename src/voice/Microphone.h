#pragma once

#include "AudioQueue.h"

#include <functional>
#include <string>

namespace quillon {

class TMessageTarget;

// Where voice control's sound comes from: an input device recording into a queue of buffers, telling
// its client of each one with WM_NEW_AUDIO (wParam 1: it stopped, and lastError says why). The
// recognition thread only takes buffers out of the queue, which is locked. Owner's thread otherwise.
class TMicrophone {
public:
    // The program is shutting down: closing then also stops the recording.
    using TShutdownStatus = std::function<bool()>;
    // The system's default input.
    static constexpr const char* kWaveMapper = "WAVEMAPPER";
    static constexpr int kPcm = 1;

    virtual ~TMicrophone() = default;

    // deviceName: the description of an input device, or "WAVEMAPPER" for the system's default.
    virtual void startListening(TMessageTarget* client, int sampleRate, const std::string& deviceName,
                                int formatTag, int bitsPerSample, int channels,
                                TShutdownStatus shutdownStatus) = 0;
    virtual void stopListening() = 0;
    virtual bool listening() const = 0;
    // Drops the buffers recorded but not taken yet.
    virtual void flushQueue() = 0;
    virtual TAudioQueue& queue() = 0;
    virtual const std::string& lastError() const = 0;
};

} // namespace quillon
