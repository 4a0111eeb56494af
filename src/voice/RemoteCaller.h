#pragma once

#include <string>

namespace quillon {

class TCallAudioSource;

// Someone who speaks to voice control from afar (the Skype link's caller): told by chat what was
// recognised, heard through the call's audio instead of the microphone while a call is on.
class TRemoteCaller {
public:
    // What a caller says to be sent the phrases they may say.
    static constexpr const char* kDisplayCommandList = "DISPLAY_COMMAND_LIST";

    virtual ~TRemoteCaller() = default;
    // The caller is told what was heard (the link's window is showing).
    virtual bool tellsCaller() const = 0;
    virtual void sendChatMessageToCaller(const std::string& text) = 0;
    virtual TCallAudioSource& callAudio() = 0;
};

} // namespace quillon
