// What the Skype client tells the Skype link over a whole session: notifications and replies through
// the command manager into the link's rules (which call to answer, whose chat, the calibration's
// steps), with the link's timer, the call's audio and the client's coming and going in between, as
// the caller input hands them over. One line each:
//   a notification                  "CALL 7 STATUS RINGING"
//   "> " and a reply                to the oldest command sent and not yet answered
//   "! " and a reason               the transport gave up on that command
//   "~tick"                         the state machine's timer runs out, when it runs
//   "~attached", "~gone", "~available", "~pending", "~refused"   the client's attach statuses
//   "~audio BLOCKS AMPLITUDE"       20 ms blocks of a tone from the call's audio server
//   "~approve NAME", "~answer 0|1"  the window's settings
//   "~age"                          every transaction waits past its time-out
// The speech server is not there (its thread has ended), so its analysis of the calibration refuses.

#include "AudioArrays.h"
#include "FuzzInput.h"
#include "RecoThread.h"
#include "SkypeCallAudio.h"
#include "SkypeCommManager.h"
#include "SkypeLink.h"
#include "SkypeLinkHost.h"
#include "SkypeTransport.h"
#include "TextHelpers.h"
#include "WaveStuff.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <deque>
#include <set>

using namespace quillon;
using namespace std::chrono_literals;

namespace {

struct Transport : TSkypeTransport {
    std::deque<std::string> unanswered;
    bool isAttached = true;
    bool initiateSkype() override { return true; }
    bool sendSkypeCommand(const std::string& text) override {
        if (isAttached) {
            unanswered.push_back(text);
        }
        return isAttached;
    }
    bool attached() const override { return isAttached; }
};

struct Host : TSkypeLinkHost {
    bool answer = true;
    std::string approved = "friend";
    int timer = -1; // the interval the timer runs with; -1 stopped
    bool blinking = false;
    bool accepting = false;

    bool answerCalls() const override { return answer; }
    std::string approvedUser() const override { return approved; }
    void showSkypeMessage(const std::string&) override {}
    void startNextEventTimer(int milliseconds) override {
        if (milliseconds < 0) {
            fuzz::fault("the link's timer is started with a negative interval");
        }
        timer = milliseconds;
    }
    void stopNextEventTimer() override { timer = -1; }
    void setLedBlinking(bool on) override { blinking = on; }
    void showVolumeThresholds(int, int) override {}
    int acceptCallAudio() override {
        accepting = true;
        return 40123;
    }
    void refuseCallAudio() override { accepting = false; }
    void voiceControlStopListening() override {}
    void voiceControlStartRecognition() override {}
    void voiceControlRestoreThresholds() override {}
};

// The speech thread as it is when the engine cannot be opened: every request refused at once.
TRecoThread& endedSpeechThread() {
    static TRecoThread thread(true, fuzz::fuzzTree().path("no-speech-server/"));
    static const bool started = [] {
        thread.start();
        thread.waitForReady(10s);
        return true;
    }();
    (void)started;
    return thread;
}

// The link's prompts, short.
void providePrompts() {
    static const bool provided = [] {
        const TDynamicSmallIntArray tenthOfASecond(800, 0);
        for (const char* prompt :
             {TSkypeLink::kWelcomePrompt, TSkypeLink::kBeepPrompt, TSkypeLink::kNoiseLevelsPrompt,
              TSkypeLink::kTestingNoisePrompt, TSkypeLink::kSystemReadyPrompt,
              TSkypeLink::kInternalErrorPrompt, TSkypeLink::kVolumeProblemsPrompt,
              TSkypeLink::kCriticalVolumeErrorPrompt}) {
            fuzz::fuzzTree().write(std::string("audio/") + prompt, "");
            writeWaveFile(fuzz::fuzzTree().path(std::string("audio/") + prompt), tenthOfASecond, 8000);
        }
        return true;
    }();
    (void)provided;
}

void speak(TSkypeCallAudio& audio, int blocks, double amplitude) {
    for (int block = 0; block < blocks; ++block) {
        TDynamicSmallIntArray samples(320);
        for (size_t i = 0; i < samples.size(); ++i) {
            samples[i] =
                static_cast<int16_t>(amplitude * std::sin(0.2 * static_cast<double>(block * 320 + i)));
        }
        const TDynamicCharArray bytes = samplesToBytes(samples);
        audio.receive(bytes.data(), bytes.size());
    }
}

// The caller input runs every call into the link this way: a failure is logged, and the link goes on.
template <class Work> void logged(Work work) {
    try {
        work();
    } catch (const std::exception&) {
    }
}

void checkRules(const TSkypeLink& link, const Host& host, const TSkypeCallAudio& audio,
                const std::set<std::string>& everApproved) {
    if (!link.callerHandle().empty() && everApproved.count(link.callerHandle()) == 0) {
        fuzz::fault("the link took a call from " + link.callerHandle() + ", who was never approved");
    }
    if (link.callInProgress() && (link.callerHandle().empty() || link.currentCallID() < 0)) {
        fuzz::fault("a call in progress without its caller");
    }
    if (link.chatCreated() &&
        (!link.callInProgress() || link.chatName().find("$" + link.callerHandle()) == std::string::npos)) {
        fuzz::fault("the link writes to a chat not with its caller: " + link.chatName());
    }
    // The call's audio is taken, and the light blinks, exactly while a call is in progress.
    if (host.accepting != link.callInProgress() || host.blinking != link.callInProgress() ||
        audio.callConnected() != link.callInProgress()) {
        fuzz::fault("the call's audio or light disagrees with the call");
    }
    if (link.stateMachine() == TSkypeLink::smNone && link.stateStep() != 0) {
        fuzz::fault("the state machine is idle part way through its steps");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TRecoThread& speech = endedSpeechThread();
    providePrompts();
    TSkypeCommManager manager;
    Transport transport;
    Host host;
    TSkypeCallAudio audio;
    TSkypeLink link(manager, transport, audio, speech, host);
    link.startUp();
    logged([&] { link.loadPrompts(); });
    std::set<std::string> everApproved{host.approved};

    const std::string text(reinterpret_cast<const char*>(data), size);
    for (const std::string& line : splitLines(text)) {
        if (StartsWith(line, "> ", true) || StartsWith(line, "! ", true)) {
            if (transport.unanswered.empty()) {
                continue;
            }
            const std::string command = transport.unanswered.front();
            transport.unanswered.pop_front();
            if (line[0] == '>') {
                logged([&] { manager.processReply(command, line.substr(2)); });
            } else {
                logged([&] { manager.commandFailed(command, line.substr(2)); });
            }
        } else if (line == "~tick") {
            if (host.timer >= 0) {
                host.timer = -1; // single shot
                logged([&] { link.nextEvent(); });
            }
        } else if (line == "~attached") {
            transport.isAttached = true;
            logged([&] { link.onAuthorization(); });
        } else if (line == "~gone") {
            transport.isAttached = false;
            logged([&] { link.clientWentAway(); });
        } else if (line == "~available" || line == "~pending" || line == "~refused") {
            // Only said to the user.
        } else if (StartsWith(line, "~audio ", true)) {
            const TDynamicStringArray fields = Split(line, ' ', false);
            const int blocks = fields.size() > 1 ? std::clamp(std::atoi(fields[1].c_str()), 0, 500) : 0;
            const double amplitude =
                fields.size() > 2 ? std::clamp(std::atof(fields[2].c_str()), 0.0, 32767.0) : 0;
            speak(audio, blocks, amplitude);
        } else if (StartsWith(line, "~approve ", true)) {
            host.approved = line.substr(9);
            everApproved.insert(trim(host.approved));
        } else if (StartsWith(line, "~answer ", true)) {
            host.answer = line.substr(8) == "1";
        } else if (line == "~age") {
            logged([&] {
                manager.ageOutTransactions(std::chrono::steady_clock::now() +
                                           2 * TSkypeCommManager::kReplyTimeout);
            });
        } else {
            logged([&] { manager.processNewData(line); });
        }
        checkRules(link, host, audio, everApproved);
    }
    link.shutDown();
    return 0;
}
