#pragma once

#include "AudioArrays.h"
#include "AudioPromptsContainer.h"
#include "RemoteCaller.h"
#include "TextHelpers.h"

#include <cstdint>
#include <memory>
#include <string>

namespace quillon {

class TRecoThread;
class TSkypeCallAudio;
class TSkypeCommManager;
class TSkypeData;
class TSkypeLinkHost;
class TSkypeTransport;
class TSKD_CallStatus;

// The Skype link's calls: answers the approved caller only, has the client send the caller's voice
// to us, walks the caller through the calibration by prompts played into the call (voice, then the
// quiet around them), judges the two recordings and then lets voice control recognise the caller's
// speech; the chat with the caller says what was heard. One call at a time. The window hosts the
// transport, the audio server and the timers; this class holds the rules. Main thread.
class TSkypeLink {
public:
    enum TStateMachine { smCalibrateAudio = 0, smNone = 1 };

    static constexpr const char* kSubscriberName = "frmSkypeInterface";
    static constexpr const char* kApplicationName = "quillonskype";
    static constexpr const char* kDisplayCommandList = TRemoteCaller::kDisplayCommandList;

    static constexpr const char* kWelcomePrompt = "remote-viewing-welcome.wav";
    static constexpr const char* kBeepPrompt = "beep.wav";
    static constexpr const char* kNoiseLevelsPrompt = "remote-viewing-noise-levels.wav";
    static constexpr const char* kTestingNoisePrompt = "remote-viewing-testing-noise.wav";
    static constexpr const char* kSystemReadyPrompt = "remote-viewing-system-ready.wav";
    static constexpr const char* kInternalErrorPrompt = "remote-viewing-internal-error.wav";
    static constexpr const char* kVolumeProblemsPrompt = "remote-viewing-volume-problems.wav";
    static constexpr const char* kCriticalVolumeErrorPrompt = "remote-viewing-critical-volume-error.wav";

    static constexpr const char* kVoiceTestWaveFile = "skype-record-your-voice-test.wav";
    static constexpr const char* kNoiseTestWaveFile = "skype-background-noise-test.wav";

    TSkypeLink(TSkypeCommManager& manager, TSkypeTransport& transport, TSkypeCallAudio& callAudio,
               TRecoThread& recoThread, TSkypeLinkHost& host);
    ~TSkypeLink();
    TSkypeLink(const TSkypeLink&) = delete;
    TSkypeLink& operator=(const TSkypeLink&) = delete;

    // No call, the state machine reset, subscribed to the manager.
    void startUp();
    // The eight prompts from the audio folder; raises the prompt container's error for a missing one.
    void loadPrompts();
    void shutDown();

    // The client has attached: subscribed again, and our application created once.
    void onAuthorization();
    // The client has gone away: a call in progress ends here as if it had finished.
    void clientWentAway();
    void handleSkypeEvents(TSkypeData& data);
    // The state machine's timer has run out.
    void nextEvent();

    // Voice control's phrases as a caller may use them: without "TERMINATE", the command-group phrases
    // and the trigger phrases, with "DISPLAY_COMMAND_LIST" at the end.
    static TDynamicStringArray postProcessContext(const TDynamicStringArray& phrases);
    // To the chat with the caller, once it exists; nothing otherwise.
    void sendChatMessageToCaller(const std::string& text);
    // Plays a prompt into the call; its length in milliseconds.
    int64_t playWaveFileToRemote(const std::string& promptName);

    int currentCallID() const { return currentCallID_; }
    const std::string& callerHandle() const { return callerHandle_; }
    const std::string& chatName() const { return chatName_; }
    bool chatCreated() const { return chatCreated_; }
    bool applicationCreated() const { return applicationCreated_; }
    bool hangUpRequested() const { return hangUpRequested_; }
    bool callInProgress() const { return callInProgress_; }
    TStateMachine stateMachine() const { return stateMachine_; }
    int stateStep() const { return stateStep_; }
    const TDynamicSmallIntArray& userVoiceRecording() const { return userVoiceRecording_; }
    const TDynamicSmallIntArray& backgroundNoiseRecording() const { return backgroundNoiseRecording_; }
    const TAudioPromptsContainer* audioPrompts() const { return audioPrompts_.get(); }

private:
    void onCallStatus(const TSKD_CallStatus& data);
    void callAnswered(int callID);
    void callFinished();
    void resetStateMachine();
    void doStateMachine();
    void calibrationStep();
    // The queue's recording at the engine's rate, also kept as a wave file in the audio folder.
    TDynamicSmallIntArray takeRecording(const char* waveFile);
    // Stops listening and keeps what was heard in the user's recordings; a failed write is logged.
    void stopListeningAndDump(const char* dumpFile);
    // Judges the two recordings; the verdict prompt's length.
    int64_t judgeRecordings();
    void log(const std::string& text);

    TSkypeCommManager& manager_;
    TSkypeTransport& transport_;
    TSkypeCallAudio& callAudio_;
    TRecoThread& recoThread_;
    TSkypeLinkHost& host_;
    std::unique_ptr<TAudioPromptsContainer> audioPrompts_;

    int currentCallID_ = -1;
    std::string callerHandle_;
    std::string chatName_;
    bool chatCreated_ = false;
    bool applicationCreated_ = false;
    bool hangUpRequested_ = false;
    // From our answer's confirmation to the end of the call.
    bool callInProgress_ = false;
    TStateMachine stateMachine_ = smNone;
    int stateStep_ = 0;
    TDynamicSmallIntArray userVoiceRecording_;
    TDynamicSmallIntArray backgroundNoiseRecording_;
};

} // namespace quillon
