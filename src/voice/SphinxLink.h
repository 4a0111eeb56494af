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
    // Drops the bound functions with the library.
    bool unloadDLL();
    // Raises the not-found error while no library is loaded; every method that calls into the library
    // checks it first, so none calls a function of a library that is gone (after a failed reset).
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
    // timed into the audio processing time; speechMs, when given, gets the speech heard so far.
    bool processAudio(const TDynamicCharArray& bytes, bool& tooLong, int* speechMs = nullptr);
    bool processAudio(const TDynamicCharArray& bytes, int& aux, bool& tooLong);
    bool processAudio(const TDynamicSmallIntArray& samples, int& aux, bool& tooLong);

    bool calibrateMicrophone(const TDynamicCharArray& bytes);
    std::string recognizeText(const TDynamicSmallIntArray& samples, int silenceMs, int failsafeMs, int& aux);
    std::string recoFromFile(const std::string& fileName, int silenceMs, int failsafeMs);
    // The pronunciations the server would listen for, as TPhraseSounds reads them.
    std::string findPhoneticDefinition(const TDynamicStringArray& phrases);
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

    // The server's functions in binding order. Bound all at once and dropped with the library, so
    // that none can outlive the library it points into.
    struct TServerFunctions {
        decltype(&::initializeEngine) initializeEngine = nullptr;
        decltype(&::beginUtterance) beginUtterance = nullptr;
        decltype(&::endUtterance) endUtterance = nullptr;
        decltype(&::shutdownEngine) shutdownEngine = nullptr;
        decltype(&::processAudio) processAudio = nullptr;
        decltype(&::calibrateMicrophone) calibrateMicrophone = nullptr;
        decltype(&::lm3g2dmp) lm3g2dmp = nullptr;
        decltype(&::tuneThresholds) tuneThresholds = nullptr;
        decltype(&::createWaveFile) createWaveFile = nullptr;
        decltype(&::volumeAnalysis) volumeAnalysis = nullptr;
        decltype(&::initializePhoneDefEngine) initializePhoneDefEngine = nullptr;
        decltype(&::shutdownPhoneDefEngine) shutdownPhoneDefEngine = nullptr;
        decltype(&::findPhoneticDefinition) findPhoneticDefinition = nullptr;
        decltype(&::phraseListToDictionaryFile) phraseListToDictionaryFile = nullptr;
        decltype(&::setContext) setContext = nullptr;
        decltype(&::setVolumeThresholds) setVolumeThresholds = nullptr;
        decltype(&::setAudioLogging) setAudioLogging = nullptr;
        decltype(&::set_N) set_N = nullptr;
        decltype(&::set_S) set_S = nullptr;
    };
    TServerFunctions functions_;
};

} // namespace quillon
