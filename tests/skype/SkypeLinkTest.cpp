// The Skype link's rules with a recording transport and host, the real command manager, the call's audio
// queue and the recognition thread on the fake speech server.

#include "SkypeLink.h"
#include "AppPaths.h"
#include "AudioPromptsContainer.h"
#include "ErrorOf.h"
#include "FakeSpeechServerControl.h"
#include "FileHelpers.h"
#include "ReadOnlyFolder.h"
#include "RecoThread.h"
#include "SkypeCallAudio.h"
#include "SkypeCommManager.h"
#include "SkypeLinkHost.h"
#include "SkypeTransport.h"
#include "TempTree.h"
#include "WindowMessages.h"

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include <cmath>

using namespace quillon;
using namespace quillon::testbed;
using namespace std::chrono_literals;

namespace {

// Records every command the link sends and answers with the isAttached flag. Tests can make sends
// fail by clearing the flag.
struct FakeTransport : TSkypeTransport {
    bool isAttached = true;
    std::vector<std::string> sent;
    bool initiateSkype() override { return true; }
    bool sendSkypeCommand(const std::string& text) override {
        // The command is recorded even when detached, so sent lists attempts as well as
        // deliveries.
        sent.push_back(text);
        return isAttached;
    }
    bool attached() const override { return isAttached; }
};

// Stands in for the link's window and voice control. It records each request so tests can compare
// it: messages, the timer interval, the LED, the audio port and voice-control calls.
struct FakeHost : TSkypeLinkHost {
    bool answer = true;
    std::string approved = "friend";
    std::vector<std::string> log;
    int timer = -1; // the interval the timer runs with; -1 stopped
    bool blinking = false;
    bool accepting = false;
    // The voice-control requests in the order they came: "stop", "start", "restore".
    std::vector<std::string> voiceControl;
    // Stays {-1, -1} until the link reports thresholds from a calibration.
    std::pair<int, int> thresholds{-1, -1};

    bool answerCalls() const override { return answer; }
    std::string approvedUser() const override { return approved; }
    void showSkypeMessage(const std::string& text) override { log.push_back(text); }
    void startNextEventTimer(int milliseconds) override { timer = milliseconds; }
    void stopNextEventTimer() override { timer = -1; }
    void setLedBlinking(bool on) override { blinking = on; }
    void showVolumeThresholds(int userVoice, int backgroundNoise) override {
        thresholds = {userVoice, backgroundNoise};
    }
    int acceptCallAudio() override {
        accepting = true;
        // This fixed port is what reappears in "ALTER CALL 7 SET_OUTPUT PORT=\"40123\"".
        return 40123;
    }
    void refuseCallAudio() override { accepting = false; }
    void voiceControlStopListening() override { voiceControl.push_back("stop"); }
    void voiceControlStartRecognition() override { voiceControl.push_back("start"); }
    void voiceControlRestoreThresholds() override { voiceControl.push_back("restore"); }
};

// Everything a line could change, to see that it changed nothing.
struct Snapshot {
    size_t sent;
    int callID;
    std::string caller;
    std::string chat;
    bool chatCreated;
    bool hangUp;
    bool inProgress;
    int machine;
    int step;
    int timer;
    bool blinking;
    bool accepting;
    size_t voiceControl;
    bool video;
    bool connected;
    // Defaulted comparison checks every field, so a change in any one of them fails an equality
    // check.
    bool operator==(const Snapshot&) const = default;
};

// Members are built in declaration order, so the manager, transport, audio, thread and host must
// all come before link, which holds references to them.
class SkypeLinkTest : public ::testing::Test {
protected:
    TempTree tree;
    TFakeSpeechServer fake;
    TRecoThread thread{true, TFakeSpeechServer::folder()};
    TSkypeCommManager manager;
    FakeTransport transport;
    FakeHost host;
    TSkypeCallAudio audio;
    TSkypeLink link{manager, transport, audio, thread, host};
    // A separate container, used only to read prompt durations and compare them with the timer
    // interval the link sets.
    TAudioPromptsContainer prompts;

    SkypeLinkTest() {
        tree.copyFolders(QUILLON_BIN_DIR, {"audio"});
        // The thread must be ready before startUp, and the test fails if that takes longer than
        // five seconds.
        thread.start();
        EXPECT_TRUE(thread.waitForReady(5s));
        fake.reset();
        link.startUp();
        link.loadPrompts();
        // Loads the same six prompts the link plays, so duration() reports the lengths the link
        // used.
        for (const char* prompt :
             {TSkypeLink::kWelcomePrompt, TSkypeLink::kBeepPrompt, TSkypeLink::kSystemReadyPrompt,
              TSkypeLink::kVolumeProblemsPrompt, TSkypeLink::kCriticalVolumeErrorPrompt,
              TSkypeLink::kInternalErrorPrompt}) {
            prompts.addAudioPrompt(prompt);
        }
    }

    // Hands a line to the command manager as if the client had sent it. The manager's parsers then
    // reach the link.
    void feed(const std::string& line) { manager.processNewData(line); }
    int duration(const char* prompt) const { return static_cast<int>(prompts.getDuration(prompt)); }
    // The exact command that plays a prompt into the call. It names call 7, so it only fits calls
    // made with answeredCall's default id.
    std::string played(const char* prompt) const {
        return "ALTER CALL 7 SET_INPUT file=\"" + audioFolder() + prompt + "\"";
    }
    bool wasSent(const std::string& line) const {
        return std::find(transport.sent.begin(), transport.sent.end(), line) != transport.sent.end();
    }

    // The approved caller rings, is answered, and the chat with them is made.
    void answeredCall(int id = 7, const std::string& handle = "friend") {
        // The CONF_ID line produces no command: the expected list in
        // TheApprovedCallerIsAnsweredAndHeard has none for it.
        feed("CALL " + std::to_string(id) + " CONF_ID 0");
        feed("CALL " + std::to_string(id) + " STATUS RINGING");
        feed("CALL " + std::to_string(id) + " PARTNER_HANDLE " + handle);
        feed("CALL " + std::to_string(id) + " STATUS INPROGRESS");
        feed("CHAT #me/$" + handle + ";2e4e763a2fc121ed STATUS DIALOG");
    }

    // A second of a tone as the client streams it: 16000 samples per second, in 20 ms blocks.
    void speak(double amplitude) {
        // 50 blocks of 320 samples make 16000 samples, one second at 16000 per second; each block
        // is 20 ms.
        for (int block = 0; block < 50; ++block) {
            TDynamicSmallIntArray samples(320);
            for (size_t i = 0; i < samples.size(); ++i) {
                // The phase index runs on across blocks (block * 320 + i), so the tone has no
                // jumps. At 0.2 radians per sample and 16000 samples per second it is about 509
                // Hz.
                samples[i] =
                    static_cast<int16_t>(amplitude * std::sin(0.2 * static_cast<double>(block * 320 + i)));
            }
            // The call audio takes raw bytes, as the client streams them, so the samples are
            // converted first.
            const TDynamicCharArray bytes = samplesToBytes(samples);
            audio.receive(bytes.data(), bytes.size());
        }
    }

    // Runs the calibration up to and including its verdict.
    void calibrateToVerdict() {
        link.nextEvent(); // welcome
        link.nextEvent(); // beep, then the caller talks
        // Loud speech, inside the four seconds after the beep in which the caller is recorded.
        speak(8000);
        link.nextEvent(); // "stop talking"
        link.nextEvent(); // the quiet around the caller
        // Near silence, recorded as the background noise.
        speak(30);
        link.nextEvent(); // verdict
    }

    // The field order must follow Snapshot's members.
    Snapshot snapshot() const {
        return {transport.sent.size(),
                link.currentCallID(),
                link.callerHandle(),
                link.chatName(),
                link.chatCreated(),
                link.hangUpRequested(),
                link.callInProgress(),
                link.stateMachine(),
                link.stateStep(),
                host.timer,
                host.blinking,
                host.accepting,
                host.voiceControl.size(),
                audio.videoSendStarted(),
                audio.callConnected()};
    }
};

} // namespace

TEST_F(SkypeLinkTest, TheApprovedCallerIsAnsweredAndHeard) {
    answeredCall();
    // The link asks for the partner handle, answers, sends its audio to the host's port, then
    // opens a chat, in that order.
    EXPECT_EQ(transport.sent, (std::vector<std::string>{
                                  "GET CALL 7 PARTNER_HANDLE",
                                  "SET CALL 7 STATUS INPROGRESS",
                                  "ALTER CALL 7 SET_OUTPUT PORT=\"40123\"",
                                  "CHAT CREATE friend",
                              }));
    EXPECT_EQ(link.callerHandle(), "friend");
    EXPECT_TRUE(link.chatCreated());
    EXPECT_EQ(link.chatName(), "#me/$friend;2e4e763a2fc121ed");
    EXPECT_TRUE(host.accepting);
    EXPECT_TRUE(host.blinking);
    EXPECT_TRUE(audio.callConnected());
    // Only "stop": voice control stops hearing the microphone, and recognition is not started
    // until the calibration ends.
    EXPECT_EQ(host.voiceControl, std::vector<std::string>{"stop"});
    EXPECT_EQ(link.stateMachine(), TSkypeLink::smCalibrateAudio);
    // The first calibration step fires one second after the answer.
    EXPECT_EQ(host.timer, 1000);
}

TEST_F(SkypeLinkTest, OtherCallersAreNeitherAnsweredNorHungUpOn) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"friend", "mallory"}, // someone else
        {"friend", "Friend"},  // letter case counts
        {"", ""},              // nobody is approved by default
        {"", " "},
    };
    for (const auto& [approved, caller] : cases) {
        transport.sent.clear();
        host.approved = approved;
        feed("CALL 9 STATUS RINGING");
        // With an empty caller the line ends in a space after PARTNER_HANDLE.
        feed("CALL 9 PARTNER_HANDLE " + caller);
        feed("CALL 9 STATUS INPROGRESS"); // the user answered by hand: still not ours
        // Only the handle query is sent: the call is neither answered nor hung up, even after it
        // goes INPROGRESS.
        EXPECT_EQ(transport.sent, std::vector<std::string>{"GET CALL 9 PARTNER_HANDLE"}) << caller;
        EXPECT_EQ(link.callerHandle(), "");
        EXPECT_FALSE(link.callInProgress());
        // MISSED clears the current call, so the next case starts from no call.
        feed("CALL 9 STATUS MISSED");
        EXPECT_EQ(link.currentCallID(), -1);
    }
    // With "Answer Calls" off a ringing call produces no command.
    host.answer = false;
    host.approved = "friend";
    transport.sent.clear();
    feed("CALL 10 STATUS RINGING");
    // With answering off, not even the handle query is sent.
    EXPECT_TRUE(transport.sent.empty());
    EXPECT_TRUE(host.voiceControl.empty());
}

TEST_F(SkypeLinkTest, ACallerRingingDuringACallIsLeftAlone) {
    answeredCall();
    transport.sent.clear();
    feed("CALL 8 STATUS RINGING");
    feed("CALL 8 PARTNER_HANDLE friend");
    feed("CALL 8 STATUS FINISHED");
    // Call 8 gets no handle query or answer while call 7 is in progress, and its FINISHED does not
    // end call 7.
    EXPECT_TRUE(transport.sent.empty());
    EXPECT_EQ(link.currentCallID(), 7);
    EXPECT_TRUE(link.callInProgress());
}

TEST_F(SkypeLinkTest, TheChatIsTheCallersOnly) {
    feed("CALL 7 STATUS RINGING");
    feed("CALL 7 PARTNER_HANDLE friend");
    feed("CALL 7 STATUS INPROGRESS");
    ASSERT_TRUE(wasSent("CHAT CREATE friend"));
    // The chat of someone whose name only starts like the caller's is not the caller's.
    feed("CHAT #me/$friendly;1 STATUS DIALOG");
    EXPECT_FALSE(link.chatCreated());
    link.sendChatMessageToCaller("RECOGNIZED TEXT: \r\nWALK_FORWARD");
    // The last command is still the CHAT CREATE, so no CHATMESSAGE goes to a chat that was not the
    // caller's.
    EXPECT_EQ(transport.sent.back(), "CHAT CREATE friend");
}

TEST_F(SkypeLinkTest, TheCalibrationWalksThroughItsStepsAndRecognitionBegins) {
    // The fake server will report 20 for the user's voice and 11 for the background noise.
    fake.thresholds(20, 11, 5);
    answeredCall();
    transport.sent.clear();
    link.nextEvent();
    EXPECT_EQ(transport.sent.back(), played(TSkypeLink::kWelcomePrompt));
    // The welcome step waits exactly as long as the welcome prompt lasts.
    EXPECT_EQ(host.timer, duration(TSkypeLink::kWelcomePrompt));
    link.nextEvent();
    EXPECT_EQ(transport.sent.back(), played(TSkypeLink::kBeepPrompt));
    // After the beep the caller has four more seconds to talk, and the call audio is captured
    // meanwhile.
    EXPECT_EQ(host.timer, duration(TSkypeLink::kBeepPrompt) + 4000);
    EXPECT_TRUE(audio.listening());
    speak(8000);
    link.nextEvent();
    EXPECT_FALSE(audio.listening());
    // The recording comes to the engine at its own rate.
    EXPECT_EQ(link.userVoiceRecording().size(), 8000u);
    EXPECT_TRUE(fileExists(recordingsFolder() + "test-user-voice-record.raw"));
    link.nextEvent();
    speak(30);
    link.nextEvent();
    // The host shows the voice and noise levels the fake server reported.
    EXPECT_EQ(host.thresholds, std::make_pair(20, 11));
    EXPECT_EQ(
        transport.sent.back().rfind("CHATMESSAGE #me/$friend;2e4e763a2fc121ed Welcome to the Quillon remote "
                                    "control system!\r\n\r\nTo get a list of available commands say: "
                                    "\"DISPLAY_COMMAND_LIST\".\r\n",
                                    0),
        0u);
    // The verdict step waits for the ready prompt plus half a second.
    EXPECT_EQ(host.timer, duration(TSkypeLink::kSystemReadyPrompt) + 500);
    const std::string log = fake.log();
    // The fake server's log records each call the link made to it, with its arguments.
    EXPECT_NE(
        log.find("createWaveFile(" + recordingsFolder() + "skype-record-your-voice-test.wav,8000,8000)"),
        std::string::npos)
        << log;
    EXPECT_NE(log.find("volumeAnalysis(3,8000,8000)"), std::string::npos) << log;
    EXPECT_NE(log.find("setVolumeThresholds(20,11,1)"), std::string::npos) << log;

    link.nextEvent();
    // After the verdict the call's input switches to the sound card, and voice control starts
    // recognition.
    EXPECT_EQ(transport.sent.back(), "ALTER CALL 7 SET_INPUT SOUNDCARD=\"default\"");
    EXPECT_EQ(host.voiceControl.back(), "start");
    EXPECT_TRUE(audio.listening());
    // A short 100 ms step leads to asking for the video send.
    EXPECT_EQ(host.timer, 100);
    link.nextEvent();
    EXPECT_EQ(transport.sent.back(), "ALTER CALL 7 START_VIDEO_SEND");
    EXPECT_EQ(host.timer, 1000);
    link.nextEvent();
    // The timer stops and the state machine goes idle: the calibration is over.
    EXPECT_EQ(host.timer, -1);
    EXPECT_EQ(link.stateMachine(), TSkypeLink::smNone);

    // The video send starting puts the call's audio in the microphone's place.
    EXPECT_FALSE(audio.videoSendStarted());
    feed("ALTER CALL 7 START_VIDEO_SEND");
    feed("CALL 7 VIDEO_SEND_STATUS STARTING");
    // videoSendStarted is set only once the client's notifications about the send have come in.
    EXPECT_TRUE(audio.videoSendStarted());
    link.sendChatMessageToCaller("RECOGNIZED TEXT: \r\nWALK_FORWARD");
    // With the caller's chat known, a message goes to that chat by name.
    EXPECT_EQ(transport.sent.back(),
              "CHATMESSAGE #me/$friend;2e4e763a2fc121ed RECOGNIZED TEXT: \r\nWALK_FORWARD");
}

TEST_F(SkypeLinkTest, TheVerdictDecidesWhetherTheCallGoesOn) {
    struct Case {
        int voice, noise;
        const char* prompt;
        bool hangUp;
    };
    // With the voice at 20, noise 16 still goes on with a warning and noise 17 ends the call.
    for (const Case& c : {Case{20, 11, TSkypeLink::kSystemReadyPrompt, false},
                          Case{20, 16, TSkypeLink::kVolumeProblemsPrompt, false},
                          Case{20, 17, TSkypeLink::kCriticalVolumeErrorPrompt, true}}) {
        fake.thresholds(c.voice, c.noise, 5);
        answeredCall();
        calibrateToVerdict();
        EXPECT_TRUE(wasSent(played(c.prompt))) << c.noise;
        // Whichever prompt the verdict plays, the step waits for its length plus 500 ms.
        EXPECT_EQ(host.timer, duration(c.prompt) + 500);
        EXPECT_EQ(link.hangUpRequested(), c.hangUp);
        // The welcome chat message is sent only when the call goes on.
        EXPECT_EQ(
            wasSent("CHATMESSAGE #me/$friend;2e4e763a2fc121ed Welcome to the Quillon remote control "
                    "system!\r\n\r\nTo get a list of available commands say: \"DISPLAY_COMMAND_LIST\".\r\n"),
            !c.hangUp);
        transport.sent.clear();
        link.nextEvent();
        // The next step hangs up only when the verdict asked for it.
        EXPECT_EQ(!transport.sent.empty() && transport.sent.back() == "SET CALL 7 STATUS FINISHED", c.hangUp);
        // The call ends; the next one is calibrated again.
        feed("CALL 7 STATUS FINISHED");
        EXPECT_EQ(link.currentCallID(), -1);
        EXPECT_EQ(link.stateMachine(), TSkypeLink::smNone);
        EXPECT_FALSE(link.hangUpRequested());
        transport.sent.clear();
    }
}

TEST_F(SkypeLinkTest, AMissingRecordingPlaysTheInternalErrorAndEndsTheCall) {
    answeredCall();
    link.nextEvent();
    link.nextEvent();
    // This step ends the caller's talk with no audio received at all.
    link.nextEvent(); // the caller said nothing: no audio came at all
    link.nextEvent();
    speak(30);
    link.nextEvent();
    // The verdict finds no recording: it plays the internal error prompt and asks to hang up.
    EXPECT_TRUE(wasSent(played(TSkypeLink::kInternalErrorPrompt)));
    EXPECT_TRUE(link.hangUpRequested());
    // The missing recording is also written to the user's error file.
    EXPECT_NE(loadStringFromFile(userDataDirectory() + "quillon-errors.txt")
                  .find("SKYPE MODULE: FBackgroundNoiseAudioData or FUserVoiceAudioData was nil."),
              std::string::npos);
    link.nextEvent();
    EXPECT_EQ(transport.sent.back(), "SET CALL 7 STATUS FINISHED");
}

TEST_F(SkypeLinkTest, TheEndOfTheCallPutsEverythingBack) {
    answeredCall();
    calibrateToVerdict();
    link.nextEvent();
    link.nextEvent();
    feed("ALTER CALL 7 START_VIDEO_SEND");
    feed("CALL 7 VIDEO_SEND_STATUS STARTING");
    ASSERT_TRUE(audio.videoSendStarted());
    // Cleared so the requests caused by the call's end can be compared alone.
    host.voiceControl.clear();
    // Another call's end changes nothing.
    const Snapshot before = snapshot();
    // FINISHED for a call that is not the current one changes nothing at all.
    feed("CALL 8 STATUS FINISHED");
    EXPECT_EQ(snapshot(), before);

    feed("CALL 7 STATUS FINISHED");
    // The link stops the video send it started before anything else is reset.
    EXPECT_EQ(transport.sent.back(), "ALTER CALL 7 STOP_VIDEO_SEND");
    EXPECT_FALSE(audio.videoSendStarted());
    EXPECT_FALSE(audio.callConnected());
    EXPECT_FALSE(audio.listening());
    EXPECT_FALSE(host.accepting);
    EXPECT_FALSE(host.blinking);
    EXPECT_EQ(host.timer, -1);
    // The end of the call stops listening, then restores voice control's thresholds.
    EXPECT_EQ(host.voiceControl, (std::vector<std::string>{"stop", "restore"}));
    EXPECT_EQ(link.currentCallID(), -1);
    EXPECT_EQ(link.callerHandle(), "");
    EXPECT_FALSE(link.chatCreated());
    // The audio received during the call is dumped to a file when it ends.
    EXPECT_TRUE(fileExists(recordingsFolder() + "end-of-call-dump.raw"));
}

TEST_F(SkypeLinkTest, RecordingsThatCannotBeKeptNeitherStopTheCallNorTheNextOne) {
    {
        // The caller's recordings go to the user's folder; here nothing can be written there.
        const quillon::testbed::ReadOnlyFolder recordings(recordingsFolder());
        answeredCall();
        calibrateToVerdict();
        // The calibration still reaches its verdict step, 5, even though no recording could be
        // saved.
        EXPECT_EQ(link.stateStep(), 5); // through to the verdict
        feed("CALL 7 STATUS FINISHED");
        EXPECT_EQ(link.currentCallID(), -1);
        EXPECT_FALSE(link.callInProgress());
    }
    // The failure to save is reported through the host's message log, not as an error that stops
    // the call.
    EXPECT_TRUE(std::any_of(host.log.begin(), host.log.end(), [](const std::string& line) {
        return line.find("Unable to keep the call's audio") != std::string::npos;
    }));
    // The next call of the approved caller is answered.
    const size_t before = transport.sent.size();
    answeredCall(9);
    EXPECT_TRUE(std::find(transport.sent.begin() + static_cast<std::ptrdiff_t>(before), transport.sent.end(),
                          "SET CALL 9 STATUS INPROGRESS") != transport.sent.end());
    EXPECT_EQ(link.currentCallID(), 9);
}

TEST_F(SkypeLinkTest, TheClientGoingAwayEndsTheCall) {
    answeredCall();
    calibrateToVerdict();
    link.nextEvent();
    link.nextEvent();
    feed("ALTER CALL 7 START_VIDEO_SEND");
    feed("CALL 7 VIDEO_SEND_STATUS STARTING");
    // The transport reports detached before the link is told, as when the client process is gone.
    transport.isAttached = false;
    link.clientWentAway();
    EXPECT_EQ(link.currentCallID(), -1);
    EXPECT_FALSE(audio.videoSendStarted());
    EXPECT_FALSE(audio.callConnected());
    EXPECT_EQ(host.voiceControl.back(), "restore");
    // The application flag is cleared, so onAuthorization creates the application again after a
    // new attach.
    EXPECT_FALSE(link.applicationCreated());
}

TEST_F(SkypeLinkTest, TheApplicationIsCreatedOnceAttached) {
    link.onAuthorization();
    // The first authorization asks for the application to be created.
    EXPECT_EQ(transport.sent, std::vector<std::string>{"CREATE APPLICATION quillonskype"});
    // The client's echo of the CREATE line is what marks the application as created.
    feed("CREATE APPLICATION quillonskype");
    EXPECT_TRUE(link.applicationCreated());
    link.onAuthorization();
    // A second authorization sends nothing more.
    EXPECT_EQ(transport.sent.size(), 1u);
}

TEST_F(SkypeLinkTest, TheRecognitionThreadHearsTheCallWhileItArrives) {
    // Counts recognition results. The count is atomic because the recognition thread posts while
    // the test thread reads it.
    struct Client : TMessageTarget {
        std::atomic<int> results{0};
        void post(uint32_t message, uint32_t, uint32_t) override {
            results += message == WM_RECO_RESULT ? 1 : 0;
        }
    } client;
    // Two seconds of the caller at 8000 samples per second make a result.
    fake.statusAfter(16000, 1);
    thread.setAudioSources(nullptr, &audio);
    audio.setCallConnected(true);
    audio.startListening();
    thread.getBeginUtterance_SyncCall(&client).doBeginUtterance_ext(300, 600);
    // The sound arrives on this thread while the recognition thread reads it; the video send starts midway.
    for (int second = 0; second < 4 && client.results == 0; ++second) {
        speak(8000);
        // Set after the first second of speech, so the send starts midway through the utterance.
        audio.setVideoSendStarted(true);
        std::this_thread::sleep_for(200ms);
    }
    // Leaves up to five more seconds for a result still on its way.
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (client.results == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(10ms);
    }
    // Exactly one result: the utterance is recognised once, not again on later audio.
    EXPECT_EQ(client.results, 1);
    EXPECT_NE(fake.log().find("processAudio(1000:"), std::string::npos) << "halved to the engine's rate";
    audio.setVideoSendStarted(false);
    thread.releaseCallAudio(&audio);
}

TEST_F(SkypeLinkTest, ACallerMaySayWhatVoiceControlWouldButNotEndIt) {
    const TDynamicStringArray phrases{"WALK_FORWARD",       "MY_COMMANDS",  "TERMINATE",  "Arm_Cmds",
                                      "trigger_roboraptor", "ARM_commands", "PLAY_SCRIPT"};
    // WALK_FORWARD and PLAY_SCRIPT stay, while TERMINATE and the other five phrases go.
    // DISPLAY_COMMAND_LIST is added at the end.
    EXPECT_EQ(TSkypeLink::postProcessContext(phrases),
              (TDynamicStringArray{"WALK_FORWARD", "PLAY_SCRIPT", "DISPLAY_COMMAND_LIST"}));
    // A list without TERMINATE is refused with this message.
    EXPECT_EQ(
        errorOf([] { TSkypeLink::postProcessContext({"WALK_FORWARD"}); }),
        "(TfrmSkypeInterface.postProcessContext) Unable to find the TERMINATE command in the phrase list.");
}

// Lines a client, or anyone pretending to be one, may send that must change nothing at all.
TEST_F(SkypeLinkTest, MalformedAndUnknownNotificationsChangeNothing) {
    // Malformed, unknown, foreign or oversized lines, including huge and negative ids and a line
    // of 100000 characters.
    const std::vector<std::string> lines = {
        "",
        "CALL",
        "CALL ",
        "CALL 12",
        "CALL 12 STATUS",
        "CALL 12 STATUS ",
        "CALL 12 PARTNER_HANDLE",
        "CALL 12 PARTNER_HANDLE friend", // a call that never rang
        "CALL 7 PARTNER_HANDLE friend",  // answered already, or never rang
        "CALL twelve STATUS RINGING",    // wrong type
        "CALL -7 STATUS FINISHED",
        "CALL 7.5 STATUS FINISHED",
        "CALL 99999999999999999999 STATUS RINGING", // huge identifiers
        "CALL 2147483648 STATUS RINGING",
        "CALL 4294967303 STATUS FINISHED", // 7 modulo 2^32
        "CALL 99999999999999999999 PARTNER_HANDLE friend",
        "CALL 7 VIDEO_SEND_STATUS STARTING", // not asked for
        "CALL 12 VIDEO_SEND_STATUS STARTING",
        "CALL 12 STATUS FINISHED",   // another call
        "CALL 12 STATUS INPROGRESS", // a call we did not answer
        "CALLS 7 STATUS FINISHED",
        "call 7 status finished",
        "USER echo123 FULLNAME Echo Test Service", // unknown objects
        "CONNSTATUS ONLINE",
        "ERROR 2 Unknown command",
        "CHATMESSAGE 77 STATUS RECEIVED", // chat from others
        "CHAT #me/$mallory;1 STATUS DIALOG",
        "CHAT #me/$friend STATUS",
        "APPLICATION quillonskype STATUS STREAMS mallory:99999999999",
        "CREATE APPLICATION quillonskypeX",
        "\xff\xfe\x80 CALL \xc3\x28 STATUS RINGING",
        std::string(100'000, 'A'),
        "CALL 1" + std::string(5000, ' ') + "1 1",
    };
    // Each line gets its own before-and-after snapshot, so commands sent earlier in the test do
    // not count against it.
    const auto checkAll = [&](const char* state) {
        for (const std::string& line : lines) {
            const Snapshot before = snapshot();
            // Only the first 60 characters of a line go into the failure message, which keeps the
            // 100000-character line readable.
            EXPECT_NO_THROW(feed(line)) << state << ": " << line.substr(0, 60);
            EXPECT_EQ(snapshot(), before) << state << ": " << line.substr(0, 60);
        }
    };
    checkAll("idle");
    // Ringing, not yet answered: nothing but its own partner handle answers it.
    feed("CALL 3 STATUS RINGING");
    checkAll("ringing");
    // MISSED ends call 3, so answeredCall(7) starts from no call.
    feed("CALL 3 STATUS MISSED");
    // In a call, calibrating.
    answeredCall(7);
    link.nextEvent();
    // Two steps reach the beep, with the call's audio captured while these lines arrive.
    link.nextEvent();
    checkAll("in a call");
}
