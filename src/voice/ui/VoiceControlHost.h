#pragma once

#include <string>

namespace quillon {

// What the voice control window needs from the program's main window.
class TVoiceControlHost {
public:
    virtual ~TVoiceControlHost() = default;
    virtual bool isShuttingDown() const = 0;
    virtual void showMainScreen() = 0;
    // Plays a sound file on the default output; raises when it cannot.
    virtual void playWaveFile(const std::string& fileName) = 0;
    // Where "PLAY SCRIPT" starts the workshop's script: its selected block, or empty for the top.
    virtual std::string scriptStartBlock() const = 0;
    // The end of voice control's start-up.
    virtual void voiceControlSystemReady() = 0;
};

} // namespace quillon
