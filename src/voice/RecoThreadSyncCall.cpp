/*
 * Turns each engine request of the main thread into a call run on the recognition thread. Each
 * do..._ext passes perform a lambda that stores its arguments in the call's own members. handOver
 * runs that lambda under the mailbox lock, and the thread's doSyncCall reads the members and
 * writes any results back into them. The caller copies those results out only after perform
 * returns without throwing. callInProgress_ admits one call of any kind at a time, and each kind
 * has its own time-out, from 3000 ms for volume analysis to 60000 ms for a reset.
 */
#include "RecoThreadSyncCall.h"

#include "QuillonError.h"
#include "RecoThread.h"
#include "SphinxLink.h"

#include <chrono>

namespace quillon {

TRecoThreadSyncCall::TRecoThreadSyncCall(TRecoThread& thread, std::string name, int timeoutMs)
    : thread_(thread), name_(std::move(name)), timeoutMs_(timeoutMs) {}

void TRecoThreadSyncCall::perform(const std::function<void()>& store) {
    // exchange sets the flag and gives its former value, so a call of any kind started before the
    // previous one returned is refused at once.
    if (thread_.callInProgress_.exchange(true)) {
        throw EQuillonError("(TRecoThreadSyncCall.waitForCompletionEvent) A " + name_ +
                            " call was made while another reco call was already in progress.");
    }
    // Clears the flag on every way out of perform, thrown errors included, so one failed call does
    // not block the next.
    struct ClearOnExit {
        std::atomic<bool>& flag;
        ~ClearOnExit() { flag = false; }
    } clear{thread_.callInProgress_};
    // Taken before handOver, so time spent waiting there for an earlier run of the same call
    // counts against this call's time-out.
    const auto started = std::chrono::steady_clock::now();
    const uint64_t ticket = thread_.handOver(*this, started + std::chrono::milliseconds(timeoutMs_), store);
    // Raises, in this order of precedence, the thread's error for this call, a thread-ended error
    // or a time-out.
    thread_.waitForCompletionEvent(name_, timeoutMs_, ticket, started);
}

TBeginUtterance_SyncCall::TBeginUtterance_SyncCall(TRecoThread& thread)
    : TRecoThreadSyncCall(thread, "beginUtterance_ext", 5000) {}

void TBeginUtterance_SyncCall::doBeginUtterance_ext(int silenceMs, int failsafeMs) {
    // The lambda captures the arguments by reference; it runs inside perform, before this function
    // returns, and copies them into the members.
    perform([&] {
        silenceMs_ = silenceMs;
        failsafeMs_ = failsafeMs;
    });
    // Set only after the begin completed without error, so a failed or timed-out begin leaves no
    // utterance open and Execute does not feed audio.
    thread_.utteranceInProgress_ = true;
}

void TBeginUtterance_SyncCall::doSyncCall(TSphinxLink& link) {
    link.beginUtterance(silenceMs_, failsafeMs_);
    // Resets the speech count and notice time before the thread feeds this utterance any audio.
    thread_.utteranceBegun();
}

TEndUtterance_SyncCall::TEndUtterance_SyncCall(TRecoThread& thread)
    : TRecoThreadSyncCall(thread, "EndUtterance_ext", 5000) {}

void TEndUtterance_SyncCall::doEndUtterance_ext() {
    // With no open utterance there is nothing to end, and no call is made.
    if (!thread_.utteranceInProgress()) {
        return;
    }
    // Asked to end, the utterance is over on this side even when the engine's end failed or was late:
    // the thread stops feeding it either way.
    try {
        perform([] {});
    } catch (...) {
        thread_.utteranceInProgress_ = false;
        throw;
    }
    thread_.utteranceInProgress_ = false;
}

void TEndUtterance_SyncCall::doSyncCall(TSphinxLink& link) {
    link.endUtterance();
}

TCalibrateMicrophone_SyncCall::TCalibrateMicrophone_SyncCall(TRecoThread& thread)
    : TRecoThreadSyncCall(thread, "CalibrateMicrophone_ext", 5000) {}

bool TCalibrateMicrophone_SyncCall::doCalibrateMicrophone_ext(const TDynamicCharArray& bytes) {
    perform([&] {
        bytes_ = bytes;
        complete_ = false;
    });
    // Read after perform returned, so it holds what this call's run wrote.
    return complete_;
}

void TCalibrateMicrophone_SyncCall::doSyncCall(TSphinxLink& link) {
    complete_ = link.calibrateMicrophone(bytes_);
}

TVolumeAnalysis_SyncCall::TVolumeAnalysis_SyncCall(TRecoThread& thread)
    : TRecoThreadSyncCall(thread, "volumeAnalysis_ext", 3000) {}

void TVolumeAnalysis_SyncCall::doVolumeAnalysis_ext(int mode, const TDynamicSmallIntArray& voice,
                                                    const TDynamicSmallIntArray& noise,
                                                    int& userVoiceThreshold, int& backgroundNoiseThreshold,
                                                    int& silenceThreshold) {
    perform([&] {
        mode_ = mode;
        voice_ = voice;
        noise_ = noise;
    });
    // The outputs are written only when perform returns; on any error the caller's variables keep
    // their values.
    userVoiceThreshold = userVoiceThreshold_;
    backgroundNoiseThreshold = backgroundNoiseThreshold_;
    silenceThreshold = silenceThreshold_;
}

void TVolumeAnalysis_SyncCall::doSyncCall(TSphinxLink& link) {
    link.VolumeAnalysis(mode_, voice_, noise_, userVoiceThreshold_, backgroundNoiseThreshold_,
                        silenceThreshold_);
}

TSetVolumeThresholds_SyncCall::TSetVolumeThresholds_SyncCall(TRecoThread& thread)
    : TRecoThreadSyncCall(thread, "SetVolumeThresholds_ext", 5000) {}

void TSetVolumeThresholds_SyncCall::doSetVolumeThresholds_ext(int userVoiceThreshold,
                                                              int backgroundNoiseThreshold, int third) {
    perform([&] {
        userVoiceThreshold_ = userVoiceThreshold;
        backgroundNoiseThreshold_ = backgroundNoiseThreshold;
        third_ = third;
    });
}

void TSetVolumeThresholds_SyncCall::doSyncCall(TSphinxLink& link) {
    link.setVolumeThresholds(userVoiceThreshold_, backgroundNoiseThreshold_, third_);
}

TSetAudioLogging_SyncCall::TSetAudioLogging_SyncCall(TRecoThread& thread)
    : TRecoThreadSyncCall(thread, "SetAudioLogging_ext", 5000) {}

void TSetAudioLogging_SyncCall::doSetAudioLogging_ext(bool enabled) {
    perform([&] { enabled_ = enabled; });
}

void TSetAudioLogging_SyncCall::doSyncCall(TSphinxLink& link) {
    link.setAudioLogging(enabled_);
}

TCreateWaveFile_SyncCall::TCreateWaveFile_SyncCall(TRecoThread& thread)
    : TRecoThreadSyncCall(thread, "CreateWaveFile_ext", 5000) {}

void TCreateWaveFile_SyncCall::doCreateWaveFile_ext(const std::string& fileName,
                                                    const TDynamicSmallIntArray& samples) {
    perform([&] {
        fileName_ = fileName;
        samples_ = samples;
    });
}

void TCreateWaveFile_SyncCall::doSyncCall(TSphinxLink& link) {
    link.createWaveFile(fileName_, samples_);
}

TRecoFromFile_SyncCall::TRecoFromFile_SyncCall(TRecoThread& thread)
    : TRecoThreadSyncCall(thread, "RecoFromFile_ext", 10000) {}

void TRecoFromFile_SyncCall::doRecoFromFile_ext(const std::string& fileName, int silenceMs, int failsafeMs,
                                                std::string& text) {
    perform([&] {
        fileName_ = fileName;
        silenceMs_ = silenceMs;
        failsafeMs_ = failsafeMs;
        text_.clear();
    });
    // Copied out by value, since a later run of this call reuses text_.
    text = text_;
}

void TRecoFromFile_SyncCall::doSyncCall(TSphinxLink& link) {
    // Runs the file through the engine on the thread; its text comes back through text_.
    text_ = link.recoFromFile(fileName_, silenceMs_, failsafeMs_);
}

TFindPhoneticDefinition_SyncCall::TFindPhoneticDefinition_SyncCall(TRecoThread& thread)
    : TRecoThreadSyncCall(thread, "FindPhoneticDefinition_ext", 15000) {}

void TFindPhoneticDefinition_SyncCall::doFindPhoneticDefinition_ext(const TDynamicStringArray& phrases,
                                                                    std::string& text) {
    perform([&] {
        phrases_ = phrases;
        text_.clear();
    });
    text = text_;
}

void TFindPhoneticDefinition_SyncCall::doSyncCall(TSphinxLink& link) {
    text_ = link.findPhoneticDefinition(phrases_);
}

TSetContext_SyncCall::TSetContext_SyncCall(TRecoThread& thread)
    : TRecoThreadSyncCall(thread, "SetContext_ext", 15000) {}

void TSetContext_SyncCall::doSetContext_ext(const std::string& contextPath,
                                            const TDynamicStringArray& phrases) {
    perform([&] {
        contextPath_ = contextPath;
        phrases_ = phrases;
    });
}

void TSetContext_SyncCall::doSyncCall(TSphinxLink& link) {
    link.setContext(contextPath_, phrases_);
}

TResetEngine_SyncCall::TResetEngine_SyncCall(TRecoThread& thread)
    : TRecoThreadSyncCall(thread, "ResetEngine_ext", 60000) {}

void TResetEngine_SyncCall::doResetEngine_ext() {
    perform([] {});
}

void TResetEngine_SyncCall::doSyncCall(TSphinxLink& link) {
    link.resetEngine();
}

TSet_N_SyncCall::TSet_N_SyncCall(TRecoThread& thread) : TRecoThreadSyncCall(thread, "Set_N_ext", 5000) {}

void TSet_N_SyncCall::doSet_N_ext(int number, double value) {
    perform([&] {
        number_ = number;
        value_ = value;
    });
}

void TSet_N_SyncCall::doSyncCall(TSphinxLink& link) {
    link.set_N(number_, value_);
}

} // namespace quillon
