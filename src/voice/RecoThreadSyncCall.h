#pragma once

#include "AudioArrays.h"
#include "TextHelpers.h"

#include <functional>
#include <string>

namespace quillon {

class TRecoThread;
class TSphinxLink;

// A request to the speech engine made from the main thread and carried out on the recognition thread.
// The caller operation (do..._ext) stores the arguments, hands the object over through the thread's
// one-slot mailbox and waits for its completion with a time-out; then it copies the results out.
// Arguments are copies, not references: a call that timed out may still run later on the thread.
class TRecoThreadSyncCall {
public:
    TRecoThreadSyncCall(TRecoThread& thread, std::string name, int timeoutMs);
    virtual ~TRecoThreadSyncCall() = default;
    TRecoThreadSyncCall(const TRecoThreadSyncCall&) = delete;
    TRecoThreadSyncCall& operator=(const TRecoThreadSyncCall&) = delete;

    // The engine operation, on the recognition thread.
    virtual void doSyncCall(TSphinxLink& link) = 0;

    const std::string& name() const { return name_; }
    int timeoutMs() const { return timeoutMs_; }

protected:
    // Stores the arguments with store() while the thread cannot be reading them, hands the call over
    // and waits for it. Raises the in-progress, time-out and thread-ended errors, and the engine
    // operation's own error when it failed on the thread.
    void perform(const std::function<void()>& store);

    TRecoThread& thread_;

private:
    const std::string name_;
    const int timeoutMs_;
};

class TBeginUtterance_SyncCall : public TRecoThreadSyncCall {
public:
    explicit TBeginUtterance_SyncCall(TRecoThread& thread);
    // Afterwards the utterance is in progress.
    void doBeginUtterance_ext(int silenceMs, int failsafeMs);
    void doSyncCall(TSphinxLink& link) override;

private:
    int silenceMs_ = 0;
    int failsafeMs_ = 0;
};

class TEndUtterance_SyncCall : public TRecoThreadSyncCall {
public:
    explicit TEndUtterance_SyncCall(TRecoThread& thread);
    // Does nothing unless an utterance is in progress; afterwards none is.
    void doEndUtterance_ext();
    void doSyncCall(TSphinxLink& link) override;
};

class TCalibrateMicrophone_SyncCall : public TRecoThreadSyncCall {
public:
    explicit TCalibrateMicrophone_SyncCall(TRecoThread& thread);
    // True once the calibration is complete.
    bool doCalibrateMicrophone_ext(const TDynamicCharArray& bytes);
    void doSyncCall(TSphinxLink& link) override;

private:
    TDynamicCharArray bytes_;
    bool complete_ = false;
};

class TVolumeAnalysis_SyncCall : public TRecoThreadSyncCall {
public:
    explicit TVolumeAnalysis_SyncCall(TRecoThread& thread);
    void doVolumeAnalysis_ext(int mode, const TDynamicSmallIntArray& voice,
                              const TDynamicSmallIntArray& noise, int& userVoiceThreshold,
                              int& backgroundNoiseThreshold, int& silenceThreshold);
    void doSyncCall(TSphinxLink& link) override;

private:
    int mode_ = 0;
    TDynamicSmallIntArray voice_;
    TDynamicSmallIntArray noise_;
    int userVoiceThreshold_ = 0;
    int backgroundNoiseThreshold_ = 0;
    int silenceThreshold_ = 0;
};

class TSetVolumeThresholds_SyncCall : public TRecoThreadSyncCall {
public:
    explicit TSetVolumeThresholds_SyncCall(TRecoThread& thread);
    void doSetVolumeThresholds_ext(int userVoiceThreshold, int backgroundNoiseThreshold, int third);
    void doSyncCall(TSphinxLink& link) override;

private:
    int userVoiceThreshold_ = 0;
    int backgroundNoiseThreshold_ = 0;
    int third_ = 0;
};

class TSetAudioLogging_SyncCall : public TRecoThreadSyncCall {
public:
    explicit TSetAudioLogging_SyncCall(TRecoThread& thread);
    void doSetAudioLogging_ext(bool enabled);
    void doSyncCall(TSphinxLink& link) override;

private:
    bool enabled_ = false;
};

class TCreateWaveFile_SyncCall : public TRecoThreadSyncCall {
public:
    explicit TCreateWaveFile_SyncCall(TRecoThread& thread);
    void doCreateWaveFile_ext(const std::string& fileName, const TDynamicSmallIntArray& samples);
    void doSyncCall(TSphinxLink& link) override;

private:
    std::string fileName_;
    TDynamicSmallIntArray samples_;
};

class TRecoFromFile_SyncCall : public TRecoThreadSyncCall {
public:
    explicit TRecoFromFile_SyncCall(TRecoThread& thread);
    void doRecoFromFile_ext(const std::string& fileName, int silenceMs, int failsafeMs, std::string& text);
    void doSyncCall(TSphinxLink& link) override;

private:
    std::string fileName_;
    int silenceMs_ = 0;
    int failsafeMs_ = 0;
    std::string text_;
};

class TSetContext_SyncCall : public TRecoThreadSyncCall {
public:
    explicit TSetContext_SyncCall(TRecoThread& thread);
    void doSetContext_ext(const std::string& contextPath, const TDynamicStringArray& phrases);
    void doSyncCall(TSphinxLink& link) override;

private:
    std::string contextPath_;
    TDynamicStringArray phrases_;
};

class TResetEngine_SyncCall : public TRecoThreadSyncCall {
public:
    explicit TResetEngine_SyncCall(TRecoThread& thread);
    void doResetEngine_ext();
    void doSyncCall(TSphinxLink& link) override;
};

class TFindPhoneticDefinition_SyncCall : public TRecoThreadSyncCall {
public:
    explicit TFindPhoneticDefinition_SyncCall(TRecoThread& thread);
    void doFindPhoneticDefinition_ext(const TDynamicStringArray& phrases, std::string& text);
    void doSyncCall(TSphinxLink& link) override;

private:
    TDynamicStringArray phrases_;
    std::string text_;
};

class TSet_N_SyncCall : public TRecoThreadSyncCall {
public:
    explicit TSet_N_SyncCall(TRecoThread& thread);
    void doSet_N_ext(int number, double value);
    void doSyncCall(TSphinxLink& link) override;

private:
    int number_ = 0;
    double value_ = 0;
};

} // namespace quillon
