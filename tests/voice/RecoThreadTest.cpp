// The recognition thread and its synchronous calls against the fake speech server.
#include "RecoThread.h"
#include "AudioQueue.h"
#include "FakeSpeechServerControl.h"
#include "QueueAudioSource.h"
#include "RecordingMessageTarget.h"
#include "TempTree.h"
#include "WindowMessages.h"
#include "WorkerExceptions.h"

#include "ErrorOf.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <regex>
#include <thread>
#include <vector>

using namespace quillon;
using namespace std::chrono_literals;
using quillon::testbed::errorOf;
using quillon::testbed::TempTree;
using quillon::testbed::TFakeSpeechServer;
using quillon::testbed::TRecordingMessageTarget;
using ::testing::HasSubstr;
using Clock = std::chrono::steady_clock;

namespace {

// Waits until condition holds, at most timeout.
bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds timeout = 5s) {
    // Checks first and returns true at once when the condition holds; otherwise it polls every 5
    // ms and gives up once the deadline has passed.
    const auto deadline = Clock::now() + timeout;
    while (!condition()) {
        if (Clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

// A call's audio that can be switched on and off, fed from its own queue.
class TestCallAudio : public TCallAudioSource {
public:
    // The call's audio arrives at 16000 samples per second, twice the recorder's 8000; the
    // call-audio test shows the thread halving it.
    TAudioQueue queue{100, 16000};
    std::atomic<bool> sending{false};

    // Both answers follow sending, so the thread treats the call as connected and sending exactly
    // while the test says so.
    bool videoSendStarted() const override { return sending; }
    bool callConnected() const override { return sending; }
    void getBuffer(bool& overflow, int requestedRate, TDynamicCharArray& bytes) override {
        // Each read wraps this object's queue in a fresh TQueueAudioSource, so the call's buffers
        // come only from here.
        TQueueAudioSource(queue).getBuffer(overflow, requestedRate, bytes);
    }
};

// What reaches the worker error handler while the object lives.
class WorkerErrors {
public:
    WorkerErrors() {
        // The recognition thread calls the handler, so messages are stored under the mutex.
        setWorkerExceptionHandler([this](const std::string& message) {
            const std::lock_guard lock(mutex_);
            messages_.push_back(message);
        });
    }
    // Clears the handler so no later report reaches a destroyed object.
    ~WorkerErrors() { setWorkerExceptionHandler(nullptr); }
    WorkerErrors(const WorkerErrors&) = delete;
    WorkerErrors& operator=(const WorkerErrors&) = delete;

    std::vector<std::string> messages() const {
        const std::lock_guard lock(mutex_);
        // A copy is returned, so callers read it without holding the lock.
        return messages_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> messages_;
};

class RecoThreadTest : public ::testing::Test {
protected:
    // Outlives the thread, which may report until it has ended.
    WorkerErrors workerErrors;
    TFakeSpeechServer fake;
    TRecordingMessageTarget client;
    TAudioQueue recorderQueue{100, 8000};
    TQueueAudioSource recorder{recorderQueue};
    TestCallAudio callAudio;
    // Declared last so it is destroyed first, before the audio sources, queues and client it was
    // given.
    TRecoThread thread{true, TFakeSpeechServer::folder()};

    RecoThreadTest() {
        // The audio sources are set before start, so the thread never runs without them.
        thread.setAudioSources(&recorder, &callAudio);
        thread.start();
        EXPECT_TRUE(thread.waitForReady(5s));
        // Reset after start-up, so each test's expected log holds only its own calls.
        fake.reset();
    }

    // The values 300 and 600 appear in the fake's log as beginUtterance(300,600).
    void begin() { thread.getBeginUtterance_SyncCall(&client).doBeginUtterance_ext(300, 600); }

    // 1000 samples all equal to value; the fake logs them as processAudio(1000:value), which tells
    // which buffer reached the engine.
    TDynamicCharArray buffer(int16_t value) { return samplesToBytes(TDynamicSmallIntArray(1000, value)); }
};

TEST_F(RecoThreadTest, CallsRunOnTheThreadAndBringTheirResultsBack) {
    int voice = 0, noise = 0, silence = 0;
    // The log records the first argument and both list sizes, volumeAnalysis(3,3,2), and the three
    // results come back through the references.
    thread.getVolumeAnalysis_SyncCall().doVolumeAnalysis_ext(3, {1, 2, 3}, {4, 5}, voice, noise, silence);
    EXPECT_EQ(std::vector<int>({voice, noise, silence}), std::vector<int>({30, 21, 12}));
    fake.result("GO");
    fake.statusAfter(0, 1);
    const TempTree tree;
    // Four zero bytes are two samples, logged as processAudio(2:0). statusAfter(0, 1) ends the
    // utterance on them, so the fake's result GO is returned.
    tree.write(tree.userPath("x.raw"), std::string(4, '\0'));
    std::string text;
    thread.getRecoFromFile_SyncCall().doRecoFromFile_ext(tree.userPath("x.raw"), 300, 1000, text);
    EXPECT_EQ(text, "GO");
    thread.getSetContext_SyncCall().doSetContext_ext("/c", {"GO"});
    thread.getSet_N_SyncCall().doSet_N_ext(1, 1.0);
    thread.getSetVolumeThresholds_SyncCall().doSetVolumeThresholds_ext(30, 21, 1);
    thread.getSetAudioLogging_SyncCall().doSetAudioLogging_ext(true);
    EXPECT_TRUE(thread.getCalibrateMicrophone_SyncCall().doCalibrateMicrophone_ext(buffer(1)));
    // Each call appears once and in order, so each ran on the engine. The context's words gain
    // +NOISE+, and set_N's second argument is logged with six decimals.
    EXPECT_EQ(fake.log(), "volumeAnalysis(3,3,2);beginUtterance(300,1000);processAudio(2:0);endUtterance;"
                          "setContext(/c|GO +NOISE+);set_N(1,1.000000);setVolumeThresholds(30,21,1);"
                          "setAudioLogging(1);calibrateMicrophone(1000);");
}

TEST_F(RecoThreadTest, GettersRefuseWhileAnUtteranceIsInProgress) {
    // A null client is refused before any utterance check.
    EXPECT_EQ(errorOf([&] { thread.getBeginUtterance_SyncCall(nullptr); }),
              "(TRecoThread.getBeginUtterance_SyncCall) Client form handle must be valid.");
    // While an utterance runs, every getter listed below throws with its own name;
    // getEndUtterance_SyncCall stays usable and ends the utterance.
    begin();
    ASSERT_TRUE(thread.utteranceInProgress());
    const std::vector<std::pair<std::string, std::function<void()>>> getters = {
        {"getVolumeAnalysis_SyncCall",
         [&] {
             thread.getVolumeAnalysis_SyncCall();
         }},
        {"getCalibrateMicrophone_SyncCall",
         [&] {
             thread.getCalibrateMicrophone_SyncCall();
         }},
        {"getSetAudioLogging_SyncCall",
         [&] {
             thread.getSetAudioLogging_SyncCall();
         }},
        {"getSetVolumeThresholds_SyncCall",
         [&] {
             thread.getSetVolumeThresholds_SyncCall();
         }},
        {"getCreateWaveFile_SyncCall",
         [&] {
             thread.getCreateWaveFile_SyncCall();
         }},
        {"getRecoFromFile_SyncCall",
         [&] {
             thread.getRecoFromFile_SyncCall();
         }},
        {"getSetContext_SyncCall",
         [&] {
             thread.getSetContext_SyncCall();
         }},
        {"getResetEngine_SyncCall",
         [&] {
             thread.getResetEngine_SyncCall();
         }},
        {"getSet_N_SyncCall",
         [&] {
             thread.getSet_N_SyncCall();
         }},
    };
    for (const auto& [name, getter] : getters) {
        EXPECT_EQ(errorOf(getter), "(TRecoThread." + name + ") An utterance is in progress.");
    }
    EXPECT_EQ(errorOf([&] { thread.getBeginUtterance_SyncCall(&client); }),
              "(TRecoThread.getBeginUtterance_SyncCall) An utterance is already in progress.");
    // Ending the utterance frees the getters again; "(no error)" is errorOf's text when nothing
    // throws.
    thread.getEndUtterance_SyncCall().doEndUtterance_ext();
    EXPECT_FALSE(thread.utteranceInProgress());
    EXPECT_EQ(errorOf([&] { thread.getSet_N_SyncCall(); }), "(no error)");
}

TEST_F(RecoThreadTest, EndingWithoutAnUtteranceDoesNotTroubleTheThread) {
    thread.getEndUtterance_SyncCall().doEndUtterance_ext();
    // With no utterance running, the end call never reaches the engine.
    EXPECT_EQ(fake.log(), "");
}

TEST_F(RecoThreadTest, AudioFlowsIntoTheUtteranceUntilTheServerFindsItsEnd) {
    // The fake reports the end once 3000 samples have arrived. Three 1000-sample buffers are
    // processed, and the fourth stays queued.
    fake.statusAfter(3000, 1);
    fake.result("WALK_FORWARD");
    begin();
    for (int16_t i = 1; i <= 4; ++i) {
        recorderQueue.addBuffer(buffer(i));
    }
    ASSERT_TRUE(client.waitFor(WM_RECO_RESULT, 1, 5s));
    EXPECT_FALSE(thread.utteranceInProgress());
    const auto message = client.messages().back();
    // wParam carries the timing text in a fixed format, and lParam the recognized text.
    EXPECT_TRUE(std::regex_match(thread.takePostedText(message.wParam),
                                 std::regex(R"(L: \d+\.\d\d, A: \d+\.\d\d, APT: \d+\.\d\d)")));
    EXPECT_EQ(thread.takePostedText(message.lParam), "WALK_FORWARD");
    EXPECT_EQ(thread.takePostedText(message.lParam), "") << "a text is taken once";
    EXPECT_EQ(fake.log(),
              "beginUtterance(300,600);processAudio(1000:1);processAudio(1000:2);processAudio(1000:3);"
              "endUtterance;")
        << "the fourth buffer waits for the next utterance";
}

TEST_F(RecoThreadTest, TheClientHearsOfSpeechWhenItStartsNotOfTheQuietBefore) {
    // Buffer 1 covers samples up to 1000, before speech starts at 1500, so it brings no notice.
    // Buffer 2 crosses 1500 and brings the only WM_RECO_SPEECH_HEARD. The fourth buffer reaches
    // 4000 and ends the utterance.
    fake.speechFrom(1500);
    fake.statusAfter(4000, 1);
    fake.result("STOP");
    begin();
    for (int16_t i = 1; i <= 4; ++i) {
        recorderQueue.addBuffer(buffer(i));
    }
    ASSERT_TRUE(client.waitFor(WM_RECO_RESULT, 1, 5s));
    // A quiet first buffer, then speech: told once, the speech being shorter than the notice period.
    EXPECT_EQ(client.ids(), (std::vector<uint32_t>{WM_RECO_SPEECH_HEARD, WM_RECO_RESULT}));

    // The next utterance is told of again.
    fake.speechFrom(0);
    // One buffer of 1000 samples ends this utterance, and since speech starts at 0 it is heard at
    // once.
    fake.statusAfter(1000, 1);
    begin();
    recorderQueue.addBuffer(buffer(5));
    ASSERT_TRUE(client.waitFor(WM_RECO_RESULT, 2, 5s));
    EXPECT_EQ(client.countOf(WM_RECO_SPEECH_HEARD), 2U);
}

TEST_F(RecoThreadTest, ATooLongUtteranceIsReportedWithoutText) {
    // A negative status after 1000 samples reports the utterance as too long. It gets its own
    // message, no result is posted, and the utterance is ended.
    fake.statusAfter(1000, -1);
    begin();
    recorderQueue.addBuffer(buffer(1));
    ASSERT_TRUE(client.waitFor(WM_RECO_RESULT_TOO_LONG, 1, 5s));
    EXPECT_EQ(client.countOf(WM_RECO_RESULT), 0U);
    EXPECT_FALSE(thread.utteranceInProgress());
}

TEST_F(RecoThreadTest, ACallsAudioReplacesTheMicrophoneWhileItIsSent) {
    fake.statusAfter(2000, 1);
    // The microphone buffer is queued before the call starts sending, yet the utterance reads only
    // the call's buffers.
    recorderQueue.addBuffer(buffer(1));
    callAudio.queue.addBuffer(samplesToBytes(TDynamicSmallIntArray(2000, 7)));
    // Each 2000-sample call buffer reaches the engine as 1000 samples, so statusAfter(2000, 1)
    // ends the utterance after the second one.
    callAudio.queue.addBuffer(samplesToBytes(TDynamicSmallIntArray(2000, 8)));
    callAudio.sending = true;
    begin();
    ASSERT_TRUE(client.waitFor(WM_RECO_RESULT, 1, 5s));
    EXPECT_EQ(fake.log(), "beginUtterance(300,600);processAudio(1000:7);processAudio(1000:8);endUtterance;")
        << "halved to 8000 samples per second; the microphone's buffer stays queued";
    EXPECT_FALSE(recorderQueue.emptyQueue());
}

TEST_F(RecoThreadTest, AReleasedCallAudioIsNoLongerInUseWhenTheReleaseReturns) {
    // A call's audio whose reads are slow: the thread is inside one when the owner lets it go.
    class SlowCallAudio : public TCallAudioSource {
    public:
        std::atomic<bool> reading{false};
        bool videoSendStarted() const override { return true; }
        bool callConnected() const override { return true; }
        // Each read takes 300 ms and flags itself through reading, so the test can see when one is
        // under way.
        void getBuffer(bool& overflow, int, TDynamicCharArray& bytes) override {
            reading = true;
            std::this_thread::sleep_for(300ms);
            overflow = false;
            bytes.clear();
            reading = false;
        }
    };
    SlowCallAudio slow;
    thread.setAudioSources(&recorder, &slow);
    begin();
    // The release happens only once a read is in progress, which is the case under test.
    ASSERT_TRUE(eventually([&] { return slow.reading.load(); }));
    thread.releaseCallAudio(&slow);
    // Right after releaseCallAudio returns, no read is under way, so it waited for the one in
    // progress.
    EXPECT_FALSE(slow.reading);
    std::this_thread::sleep_for(100ms);
    // 100 ms later no new read has begun, so the released source is no longer used.
    EXPECT_FALSE(slow.reading);
    thread.getEndUtterance_SyncCall().doEndUtterance_ext();
}

TEST_F(RecoThreadTest, AFailureWhileListeningEndsThatUtteranceAndTheThreadGoesOn) {
    struct Case {
        const char* what;
        std::function<void()> cause;
        std::string error;
    };
    // The overflow case feeds the thread from this separate queue instead of the recorder.
    TAudioQueue tiny(1, 8000);
    TQueueAudioSource overflowing(tiny);
    const std::vector<Case> cases = {
        {"overflow",
         [&] {
             thread.setAudioSources(&overflowing, nullptr);
             tiny.addBuffer(buffer(1));
         },
         "(TRecoThread.Execute) Audio queue oveflow occurred."},
        {"engine",
         [&] {
             fake.fail("processAudio", "cannot hear");
             recorderQueue.addBuffer(buffer(1));
         },
         "(TSphinxLink.processAudio[char array]) cannot hear"},
    };
    for (const Case& c : cases) {
        // Counting from the earlier total lets each case wait for its own exception message.
        const size_t before = client.countOf(WM_RECO_THREAD_EXCEPTION);
        begin();
        c.cause();
        ASSERT_TRUE(client.waitFor(WM_RECO_THREAD_EXCEPTION, before + 1, 5s)) << c.what;
        EXPECT_EQ(thread.takePostedText(client.messages().back().lParam), c.error) << c.what;
        EXPECT_FALSE(thread.utteranceInProgress()) << c.what;
        // Either failure still ends the engine's utterance, not only the thread's.
        EXPECT_THAT(fake.log(), HasSubstr("endUtterance;")) << c.what << ": the engine's utterance is ended";
        // Restores the recorder and clears the fake so the next case starts clean.
        thread.setAudioSources(&recorder, nullptr);
        fake.reset();
    }
    EXPECT_TRUE(workerErrors.messages().empty()) << "the client window heard of them";

    // The next utterance is served as usual.
    fake.statusAfter(1000, 1);
    fake.result("STOP");
    begin();
    recorderQueue.addBuffer(buffer(2));
    ASSERT_TRUE(client.waitFor(WM_RECO_RESULT, 1, 5s));
    EXPECT_EQ(thread.takePostedText(client.messages().back().lParam), "STOP");
    EXPECT_FALSE(thread.finished());
}

TEST_F(RecoThreadTest, AnEngineErrorInACallGoesToItsCallerAndTheThreadGoesOn) {
    struct Case {
        const char* function;
        std::function<void()> call;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"set_N", [&] { thread.getSet_N_SyncCall().doSet_N_ext(7, 0.5); }, "(TSphinxLink.set_N) no luck"},
        {"beginUtterance", [&] { begin(); }, "(TSphinxLink.beginUtterance) no luck"},
        {"endUtterance",
         [&] {
             // begin succeeds here; only the ending fails, and the utterance is still cleared.
             begin();
             thread.getEndUtterance_SyncCall().doEndUtterance_ext();
         },
         "(TSphinxLink.endUtterance) no luck"},
        {"setContext", [&] { thread.getSetContext_SyncCall().doSetContext_ext("/c", {"GO"}); },
         "(TSphinxLink.setContext) no luck"},
    };
    // Each case resets the fake and makes the named engine function fail. The error must come back
    // to the caller with that function's name and leave no utterance running.
    for (const Case& c : cases) {
        fake.reset();
        fake.fail(c.function, "no luck");
        EXPECT_EQ(errorOf(c.call), c.error) << c.function;
        EXPECT_FALSE(thread.utteranceInProgress()) << c.function;
    }
    fake.reset();
    thread.getSet_N_SyncCall().doSet_N_ext(1, 1.0);
    EXPECT_EQ(fake.log(), "set_N(1,1.000000);") << "the thread still serves calls";
    EXPECT_EQ(client.countOf(WM_RECO_THREAD_EXCEPTION), 0U) << "told once, to the caller";
    EXPECT_TRUE(workerErrors.messages().empty());
}

TEST_F(RecoThreadTest, ASlowCallTimesOutAndALaterCallWaitsForItsOwnCompletion) {
    // The 3500 ms delay outlasts the caller's wait, which gives up with a time-out. The fake then
    // fails the call once it runs.
    fake.delay("volumeAnalysis", 3500);
    fake.fail("volumeAnalysis", "late and wrong");
    int voice = 0, noise = 0, silence = 0;
    EXPECT_EQ(errorOf([&] {
                  thread.getVolumeAnalysis_SyncCall().doVolumeAnalysis_ext(3, {1}, {1}, voice, noise,
                                                                           silence);
              }),
              "(TRecoThread.\"volumeAnalysis_ext\") Wait for completion timed out.");
    // The slow call's late completion, a failure, must not pass for this one's.
    thread.getSet_N_SyncCall().doSet_N_ext(1, 0.0);
    // set_N is logged after volumeAnalysis, so it ran once the slow call had finished, and it
    // returned only on its own completion.
    EXPECT_EQ(fake.log(), "volumeAnalysis(3,1,1);set_N(1,0.000000);");
    EXPECT_EQ(workerErrors.messages(),
              std::vector<std::string>{"(TSphinxLink.volumeAnalysis) late and wrong"})
        << "its caller had stopped waiting";
}

TEST_F(RecoThreadTest, ASecondCallerWhileOneWaitsIsRefused) {
    // The first caller blocks for 1000 ms inside setContext on another thread.
    fake.delay("setContext", 1000);
    std::thread first([&] { thread.getSetContext_SyncCall().doSetContext_ext("/c", {"GO"}); });
    // entered() shows the first call has reached the engine before the second is tried.
    ASSERT_TRUE(eventually([&] { return fake.entered() == "setContext"; }));
    // The second call is refused at once rather than queued behind the first.
    EXPECT_EQ(
        errorOf([&] { thread.getSet_N_SyncCall().doSet_N_ext(1, 1.0); }),
        "(TRecoThreadSyncCall.waitForCompletionEvent) A Set_N_ext call was made while another reco call was "
        "already in progress.");
    // Once the first call has returned, calls are accepted again.
    first.join();
    EXPECT_EQ(errorOf([&] { thread.getSet_N_SyncCall().doSet_N_ext(1, 1.0); }), "(no error)");
}

TEST(RecoThreadStartTest, AThreadThatCannotOpenTheEngineSaysSoAndRefusesRequestsAtOnce) {
    const std::string notFound = "(TSphinxLink.validDLL) speech recognition server DLL not found.";
    // An empty folder holds no server library, so the thread fails while starting.
    const TempTree empty;
    WorkerErrors workerErrors;
    TRecoThread thread(true, empty.root());
    thread.start();
    // The start fails: the thread is not ready, it has finished, and the reason is kept in
    // failure().
    EXPECT_FALSE(thread.waitForReady(10s));
    EXPECT_TRUE(thread.finished());
    EXPECT_EQ(thread.failure(), notFound);
    EXPECT_EQ(workerErrors.messages(), std::vector<std::string>{notFound}) << "no client window yet";
    const auto started = Clock::now();
    // Later requests are refused with the start failure appended.
    EXPECT_EQ(errorOf([&] { thread.getSet_N_SyncCall().doSet_N_ext(1, 0); }),
              "(TRecoThread.Set_N_ext) The recognition thread has ended: " + notFound);
    EXPECT_LT(Clock::now() - started, 4s) << "not after waiting out the call's time-out";
}

TEST(RecoThreadStartTest, ATerminatedThreadRefusesRequests) {
    TFakeSpeechServer fake;
    TRecoThread thread(false, TFakeSpeechServer::folder());
    ASSERT_TRUE(thread.waitForReady(5s));
    // After terminate, the refusal carries no start failure, only that the thread has ended.
    thread.terminate();
    EXPECT_EQ(errorOf([&] { thread.getSetContext_SyncCall().doSetContext_ext("/c", {"GO"}); }),
              "(TRecoThread.SetContext_ext) The recognition thread has ended.");
}

TEST(RecoThreadStartTest, EachThreadKeepsItsCompletionsToItself) {
    // Two recognition threads, as two running programs would have: a slow call on one must not be
    // released by the other's completions.
    TFakeSpeechServer fake;
    // Both threads load the same fake, so its delay and log are shared between them.
    TRecoThread slow(false, TFakeSpeechServer::folder());
    TRecoThread quick(false, TFakeSpeechServer::folder());
    ASSERT_TRUE(slow.waitForReady(5s) && quick.waitForReady(5s));
    // Reset once both threads have started, so the delay applies to the calls below.
    fake.reset();
    fake.delay("setContext", 400);
    Clock::duration slowCall{};
    std::thread caller([&] {
        const auto started = Clock::now();
        slow.getSetContext_SyncCall().doSetContext_ext("/slow", {"A"});
        slowCall = Clock::now() - started;
    });
    ASSERT_TRUE(eventually([&] { return fake.entered() == "setContext"; }));
    // Five quick completions arrive while the slow call still waits inside the fake's 400 ms
    // delay.
    for (int i = 0; i < 5; ++i) {
        quick.getSet_N_SyncCall().doSet_N_ext(1, 0.0);
    }
    caller.join();
    EXPECT_GE(slowCall, 350ms) << "released only by its own completion, after the server's 400 ms";
}

} // namespace
