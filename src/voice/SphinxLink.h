#pragma once

#include "AudioArrays.h"
#include "StatsArray.h"
#include "TextHelpers.h"
#include "phonalyx.h"

#include <array>
#include <memory>
#include <string>

namespace quillon {

// The program's side of the speech server: loads libphonalyx1.so at run time, binds its nineteen
// functions by name, opens the engine and turns every call into a method that succeeds or raises the
// server's own error text. Not thread-safe: the recognition thread alone creates, calls and frees it.
class TSphinxLink {
public:
    static constexpr const char* kLibraryName = "libphonalyx1.so";
    // What the server may write into textBuffer, terminator included.
    static constexpr int kServerTextSize = 10001;

    // Loads the library from libraryFolder and opens the engine with the model folder's files.
    TSphinxLink(const std::string& libraryFolder, const std::string& modelFolder,
                const std::string& configFileName);
    // Closes the engine; the library stays loaded.
    ~TSphinxLink();
    TSphinxLink(const TSphinxLink&) = delete;
    TSphinxLink& operator=(const TSphinxLink&) = delete;

    // False, without raising, when the library file cannot be loaded; raises when it lacks a function.
    bool loadDLL();
    bool unloadDLL();
    void validDLL() const;
    void openSphinx();
    void closeSphinx();
    void resetEngine();

    void beginUtterance(int silenceMs, int failsafeMs);
    std::string endUtterance();
    // Also measures the call: stats reads "L: latency, A: average of the last ten, APT: audio time".
    std::string endUtterance(std::string& stats);
    double getAudioProcessingTime() const;

    // True when the utterance is over; tooLong when the server found it too long. The first form is
    // timed into the audio processing time.
    bool processAudio(const TDynamicCharArray& bytes, bool& tooLong);
    bool processAudio(const TDynamicCharArray& bytes, int& aux, bool& tooLong);
    bool processAudio(const TDynamicSmallIntArray& samples, int& aux, bool& tooLong);

    bool calibrateMicrophone(const TDynamicCharArray& bytes);
    std::string recognizeText(const TDynamicSmallIntArray& samples, int silenceMs, int failsafeMs, int& aux);
    std::string recoFromFile(const std::string& fileName, int silenceMs, int failsafeMs);
    void createWaveFile(const std::string& fileName, const TDynamicSmallIntArray& samples);
    void VolumeAnalysis(int mode, const TDynamicSmallIntArray& voice, const TDynamicSmallIntArray& noise,
                        int& userVoiceThreshold, int& backgroundNoiseThreshold, int& silenceThreshold);
    void setContext(const std::string& contextPath, const TDynamicStringArray& phrases);
    void setVolumeThresholds(int userVoiceThreshold, int backgroundNoiseThreshold, int third);
    bool setAudioLogging(bool enabled);
    void set_N(int number, double value);
    void set_S(int number, const std::string& text);
    void initializePhoneDefEngine(const std::string& alpPath, const std::string& alkPath);
    void shutdownPhoneDefEngine();

    bool utteranceActive() const { return utteranceActive_; }
    double averageLatency() const { return latencyStats_->average(); }

private:
    // The server's text after a call, and the error raised with it.
    std::string serverText() const;
    [[noreturn]] void fail(const std::string& method) const;
    // One processAudio call of the server; method names the caller in the error.
    bool callProcessAudio(const TDynamicSmallIntArray& samples, int& aux, bool& tooLong, const char* method);

    void* libraryHandle_ = nullptr;
    std::array<char, 20002> textBuffer_{};
    bool utteranceActive_ = false;
    std::string configFileName_;
    std::string modelFolder_;
    std::string libraryFolder_;
    std::unique_ptr<TStatsArray> latencyStats_;
    int audioProcessingMs_ = 0;

    decltype(&::initializeEngine) initializeEngine_ = nullptr;
    decltype(&::beginUtterance) beginUtterance_ = nullptr;
    decltype(&::endUtterance) endUtterance_ = nullptr;
    decltype(&::shutdownEngine) shutdownEngine_ = nullptr;
    decltype(&::processAudio) processAudio_ = nullptr;
    decltype(&::calibrateMicrophone) calibrateMicrophone_ = nullptr;
    decltype(&::lm3g2dmp) lm3g2dmp_ = nullptr;
    decltype(&::tuneThresholds) tuneThresholds_ = nullptr;
    decltype(&::createWaveFile) createWaveFile_ = nullptr;
    decltype(&::volumeAnalysis) volumeAnalysis_ = nullptr;
    decltype(&::initializePhoneDefEngine) initializePhoneDefEngine_ = nullptr;
    decltype(&::shutdownPhoneDefEngine) shutdownPhoneDefEngine_ = nullptr;
    decltype(&::findPhoneticDefinition) findPhoneticDefinition_ = nullptr;
    decltype(&::phraseListToDictionaryFile) phraseListToDictionaryFile_ = nullptr;
    decltype(&::setContext) setContext_ = nullptr;
    decltype(&::setVolumeThresholds) setVolumeThresholds_ = nullptr;
    decltype(&::setAudioLogging) setAudioLogging_ = nullptr;
    decltype(&::set_N) set_N_ = nullptr;
    decltype(&::set_S) set_S_ = nullptr;
};

} // namespace quillon
