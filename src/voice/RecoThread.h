#pragma once

#include "RecoAudioSource.h"
#include "RecoThreadSyncCall.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace quillon {

class TMessageTarget;
class TSphinxLink;

// The recognition thread: the only user of the speech server. It owns the TSphinxLink (created and freed
// on the thread), feeds it audio while an utterance is open and posts each result to the client window.
// Every other request to the engine comes from the main thread as a synchronous call through the
// one-slot mailbox. The mailbox, the completion signal and the flags belong to this object, so two
// running programs never release each other's callers. Created suspended; start() resumes it.
// A failed request does not end the thread: a synchronous call's error goes to its caller (to the worker
// error handler when the caller has stopped waiting), and a failure while feeding audio ends that
// utterance and goes to the client window (to the worker error handler when there is none). Only an
// engine that cannot be opened ends the thread; requests made after that are refused at once.
class TRecoThread {
public:
    static constexpr int kSampleRate = 8000;
    static constexpr std::chrono::milliseconds kIdleWait{25};
    // While speech goes on, the client hears of it again after this long (WM_RECO_SPEECH_HEARD).
    static constexpr std::chrono::milliseconds kSpeechNoticePeriod{1000};

    // speechFolder holds the server library and its files; unless given, the library comes from the
    // factory folder and the server works in the user's speech folder (AppPaths).
    explicit TRecoThread(bool createSuspended = true, std::string speechFolder = {});
    ~TRecoThread();
    TRecoThread(const TRecoThread&) = delete;
    TRecoThread& operator=(const TRecoThread&) = delete;

    void start();
    // Tells the thread to end after its current step and waits for it.
    void terminate();

    bool ready() const { return ready_.load(); }
    // The thread has ended (the engine could not be opened, or it was told to).
    bool finished() const { return finished_.load(); }
    // Waits until the engine is open or the thread has ended, at most timeout; returns ready().
    bool waitForReady(std::chrono::milliseconds timeout);
    // The text of the error that ended the thread, if one did.
    std::string failure() const;

    // A client that goes away: nothing is posted to it any more.
    void releaseClient(TMessageTarget* client);
    // A recorder or a call's audio that goes away: once this returns, no audio is taken from it.
    void releaseAudioSource(TRecoAudioSource* recorder);
    void releaseCallAudio(TCallAudioSource* call);
    // The microphone's recorder, and a call's audio that replaces it while its send is started.
    void setAudioSources(TRecoAudioSource* recorder, TCallAudioSource* call);

    TBeginUtterance_SyncCall& getBeginUtterance_SyncCall(TMessageTarget* client);
    TEndUtterance_SyncCall& getEndUtterance_SyncCall();
    TVolumeAnalysis_SyncCall& getVolumeAnalysis_SyncCall();
    TCalibrateMicrophone_SyncCall& getCalibrateMicrophone_SyncCall();
    TSetAudioLogging_SyncCall& getSetAudioLogging_SyncCall();
    TSetVolumeThresholds_SyncCall& getSetVolumeThresholds_SyncCall();
    TCreateWaveFile_SyncCall& getCreateWaveFile_SyncCall();
    TRecoFromFile_SyncCall& getRecoFromFile_SyncCall();
    TSetContext_SyncCall& getSetContext_SyncCall();
    TFindPhoneticDefinition_SyncCall& getFindPhoneticDefinition_SyncCall() { return findPhoneticDefinition_; }
    TResetEngine_SyncCall& getResetEngine_SyncCall();
    TSet_N_SyncCall& getSet_N_SyncCall();

    bool utteranceInProgress() const { return utteranceInProgress_.load(); }

    // Texts travel with posted messages as numbers (the message parameters hold no pointers): the
    // receiver takes each text once with the number it was given, which frees it here.
    std::string takePostedText(uint32_t id);

private:
    friend class TRecoThreadSyncCall;
    friend class TBeginUtterance_SyncCall;
    friend class TEndUtterance_SyncCall;

    void Execute();
    void syncCall(TRecoThreadSyncCall& call, uint64_t ticket, TSphinxLink& link);
    void feedAudio(TSphinxLink& link);
    // On the thread: a new utterance, and the speech the engine has heard of it so far.
    void utteranceBegun();
    void noticeSpeech(int speechMs);
    // Ends the utterance on the engine, whatever state a failure left it in.
    void abandonUtterance(TSphinxLink& link);
    void postResult(const std::string& stats, const std::string& text);
    // A failure that no caller waits for: to the client window, else to the worker error handler.
    void reportFailure(const std::string& text);
    void postMessage(uint32_t message);
    uint32_t keepText(const std::string& text);
    void checkNoUtterance(const char* operation) const;

    // Caller side of a synchronous call: hands it over, then waits for its completion.
    uint64_t handOver(TRecoThreadSyncCall& call, const std::chrono::steady_clock::time_point& deadline,
                      const std::function<void()>& store);
    // Raises the call's own error when it failed on the thread.
    void waitForCompletionEvent(const std::string& name, int timeoutMs, uint64_t ticket,
                                const std::chrono::steady_clock::time_point& started);
    std::string endedError(const std::string& name) const;

    const std::string libraryFolder_;
    const std::string speechFolder_;
    std::thread thread_;

    // Guards the mailbox: pendingCall_, runningCall_, the tickets and completedError_. wake_ tells the
    // thread of a new call or of the end; completion_ tells callers that a call finished or the thread
    // ended.
    std::mutex mailboxMutex_;
    std::condition_variable wake_;
    std::condition_variable completion_;
    TRecoThreadSyncCall* pendingCall_ = nullptr;
    uint64_t pendingTicket_ = 0;
    TRecoThreadSyncCall* runningCall_ = nullptr;
    // Each handed-over call gets the next ticket; completedTicket_ is the last one finished. A late
    // completion of a call that timed out can therefore never release the next caller.
    uint64_t issuedTicket_ = 0;
    uint64_t completedTicket_ = 0;
    // The ticket whose caller still waits (0: none), and the error of the completed call for it.
    uint64_t awaitedTicket_ = 0;
    std::exception_ptr completedError_;

    std::atomic<bool> callInProgress_{false};
    std::atomic<bool> utteranceInProgress_{false};
    std::atomic<bool> ready_{false};
    std::atomic<bool> finished_{false};
    std::atomic<bool> terminated_{false};
    std::atomic<TMessageTarget*> client_{nullptr};
    // The thread's own: the speech count at the last call and when the client last heard of speech
    // in this utterance (the clock's epoch: not yet).
    int speechHeardMs_ = 0;
    std::chrono::steady_clock::time_point speechToldAt_{};
    // Guards the use of the two sources while a buffer is taken from one, so that a source released
    // is no longer in use once its release returns.
    std::mutex sourcesMutex_;
    std::atomic<TRecoAudioSource*> recorder_{nullptr};
    std::atomic<TCallAudioSource*> callAudio_{nullptr};

    // Guards the posted texts and the failure text.
    mutable std::mutex textsMutex_;
    std::map<uint32_t, std::string> postedTexts_;
    uint32_t lastTextId_ = 0;
    std::string failure_;

    TBeginUtterance_SyncCall beginUtterance_{*this};
    TEndUtterance_SyncCall endUtterance_{*this};
    TCalibrateMicrophone_SyncCall calibrateMicrophone_{*this};
    TVolumeAnalysis_SyncCall volumeAnalysis_{*this};
    TSetVolumeThresholds_SyncCall setVolumeThresholds_{*this};
    TSetAudioLogging_SyncCall setAudioLogging_{*this};
    TCreateWaveFile_SyncCall createWaveFile_{*this};
    TRecoFromFile_SyncCall recoFromFile_{*this};
    TSetContext_SyncCall setContext_{*this};
    TFindPhoneticDefinition_SyncCall findPhoneticDefinition_{*this};
    TResetEngine_SyncCall resetEngine_{*this};
    TSet_N_SyncCall set_N_{*this};
};

} // namespace quillon
