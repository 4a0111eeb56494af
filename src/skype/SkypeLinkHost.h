#pragma once

#include <string>

namespace quillon {

// What the Skype link needs from its window and from voice control. Main thread.
class TSkypeLinkHost {
public:
    virtual ~TSkypeLinkHost() = default;
    // "Answer Calls" and the approved user, as the window shows them now.
    virtual bool answerCalls() const = 0;
    virtual std::string approvedUser() const = 0;
    virtual void showSkypeMessage(const std::string& text) = 0;
    // The state machine's timer: one tick after the interval; stopped, no tick comes.
    virtual void startNextEventTimer(int milliseconds) = 0;
    virtual void stopNextEventTimer() = 0;
    virtual void setLedBlinking(bool blinking) = 0;
    // The caller's thresholds, shown where the user has not typed any.
    virtual void showVolumeThresholds(int userVoice, int backgroundNoise) = 0;
    // The audio server waits for the client's stream of the call; its port. Refused again after the call.
    virtual int acceptCallAudio() = 0;
    virtual void refuseCallAudio() = 0;
    virtual void voiceControlStopListening() = 0;
    virtual void voiceControlStartRecognition() = 0;
    virtual void voiceControlRestoreThresholds() = 0;
    // What happens, in the user's words (a call answered or refused, listening, the end of a call).
    virtual void linkActivity(const std::string& text) { (void)text; }
};

} // namespace quillon
