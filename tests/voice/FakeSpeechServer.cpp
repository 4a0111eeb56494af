// A stand-in speech server for the binding and thread tests: records every call, and can be told to
// fail, to take its time, and what to answer. Built twice: complete, and without two of the nineteen
// functions (tuneThresholds and setContext, in that binding order).

#include "phonalyx.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>

// Default visibility keeps these functions exported by name even when the library is built with
// hidden symbols.
#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Guards everything below: the recognition thread calls the server while the test steers it.
std::mutex fakeMutex;
// Every call appended as "name(arguments);", or "name;" when there are no arguments, in the order
// made.
std::string callLog;
// Function name mapped to the error text it answers with; a name listed here makes its call return
// 0.
std::map<std::string, std::string> failures;
// Function name mapped to how long its call sleeps before answering.
std::map<std::string, int> delaysMs;
// The last function entered, set before the delay so a test can see which call is in progress.
std::string entered;
// -1 means processAudio's status stays 0 for good.
int statusAfterSamples = -1;
int statusThen = 1;
// Reset by beginUtterance; counts the samples processAudio has received since.
int samplesHeard = 0;
int speechFromSamples = 0;
std::string result;
// Defaults, which fakeReset restores.
int calibrateAnswer = 2;
int thresholds[3] = {30, 21, 12};

// Copies at most size - 1 characters and always terminates; a null buffer or a size of 0 or less
// leaves everything untouched.
void copy(char* buf, int size, const std::string& text) {
    if (buf != nullptr && size > 0) {
        std::strncpy(buf, text.c_str(), static_cast<size_t>(size) - 1);
        buf[size - 1] = '\0';
    }
}

// Logs the call, waits its delay, and answers 1 or, when told to fail, 0 with the text.
int call(const char* name, const std::string& arguments, char* buf, int size) {
    // The lock is released during the sleep so the test can read the log or change the settings
    // while a call is in progress; the failure is looked up after the delay, so a fakeFail set
    // meanwhile still applies.
    int delay = 0;
    {
        const std::lock_guard lock(fakeMutex);
        callLog += std::string(name) + (arguments.empty() ? "" : "(" + arguments + ")") + ";";
        entered = name;
        const auto found = delaysMs.find(name);
        delay = found == delaysMs.end() ? 0 : found->second;
    }
    if (delay > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    }
    const std::lock_guard lock(fakeMutex);
    const auto failure = failures.find(name);
    if (failure != failures.end()) {
        copy(buf, size, failure->second);
        return 0;
    }
    // On success the error buffer is cleared.
    copy(buf, size, "");
    return 1;
}

} // namespace

// Restores every setting above to its starting value and empties the log.
FAKE_EXPORT void fakeReset() {
    const std::lock_guard lock(fakeMutex);
    callLog.clear();
    failures.clear();
    delaysMs.clear();
    entered.clear();
    statusAfterSamples = -1;
    statusThen = 1;
    samplesHeard = 0;
    speechFromSamples = 0;
    result.clear();
    calibrateAnswer = 2;
    thresholds[0] = 30;
    thresholds[1] = 21;
    thresholds[2] = 12;
}

// A log longer than the buffer is cut off at size - 1 characters.
FAKE_EXPORT void fakeLog(char* buf, int size) {
    const std::lock_guard lock(fakeMutex);
    copy(buf, size, callLog);
}

FAKE_EXPORT void fakeEntered(char* buf, int size) {
    const std::lock_guard lock(fakeMutex);
    copy(buf, size, entered);
}

FAKE_EXPORT void fakeFail(const char* name, const char* text) {
    const std::lock_guard lock(fakeMutex);
    // Failing the same name again replaces its text; only fakeReset clears it.
    failures[name] = text;
}

FAKE_EXPORT void fakeDelay(const char* name, int ms) {
    const std::lock_guard lock(fakeMutex);
    delaysMs[name] = ms;
}

// processAudio answers status once it has heard this many samples since beginUtterance.
FAKE_EXPORT void fakeStatusAfter(int samples, int status) {
    const std::lock_guard lock(fakeMutex);
    statusAfterSamples = samples;
    statusThen = status;
}

// processAudio's speech count (aux) stays 0 until this many samples have been heard, then grows with them.
FAKE_EXPORT void fakeSpeechFrom(int samples) {
    const std::lock_guard lock(fakeMutex);
    speechFromSamples = samples;
}

FAKE_EXPORT void fakeResult(const char* text) {
    const std::lock_guard lock(fakeMutex);
    result = text;
}

FAKE_EXPORT void fakeCalibrateAnswer(int answer) {
    const std::lock_guard lock(fakeMutex);
    calibrateAnswer = answer;
}

// What volumeAnalysis measures.
FAKE_EXPORT void fakeThresholds(int userVoice, int backgroundNoise, int silence) {
    const std::lock_guard lock(fakeMutex);
    thresholds[0] = userVoice;
    thresholds[1] = backgroundNoise;
    thresholds[2] = silence;
}

extern "C" {

// Logged as "initializeEngine(modelFolder,configFileName);".
int initializeEngine(const char* modelFolder, const char* configFileName, char* buf, int bufSize) {
    return call("initializeEngine", std::string(modelFolder) + "," + configFileName, buf, bufSize);
}

int shutdownEngine(void) {
    return call("shutdownEngine", "", nullptr, 0);
}

int initializePhoneDefEngine(const char* alpPath, const char* alkPath, char* buf, int bufSize) {
    return call("initializePhoneDefEngine", std::string(alpPath) + "," + alkPath, buf, bufSize);
}

int shutdownPhoneDefEngine(void) {
    return call("shutdownPhoneDefEngine", "", nullptr, 0);
}

#ifndef FAKE_WITHOUT_SOME
// Logged as "setContext(path|phrases);".
int setContext(const char* contextPath, const char* phrases, char* buf, int bufSize) {
    return call("setContext", std::string(contextPath) + "|" + phrases, buf, bufSize);
}
#endif

// The sample count is reset before the call is logged, so it starts fresh even when beginUtterance
// is told to fail.
int beginUtterance(int silenceMs, int failsafeSilenceMs, char* buf, int bufSize) {
    {
        const std::lock_guard lock(fakeMutex);
        samplesHeard = 0;
    }
    return call("beginUtterance", std::to_string(silenceMs) + "," + std::to_string(failsafeSilenceMs), buf,
                bufSize);
}

// Logs the count and the first sample, and counts the samples even if the call is failing. For
// example, after fakeStatusAfter(4000, 2) and two calls of 2000 samples, the second call answers
// status 2; with fakeSpeechFrom(1000), aux is 2000 after 3000 samples.
int processAudio(const int16_t* samples, int count, int* status, int* aux, char* buf, int bufSize) {
    const int answer =
        call("processAudio", std::to_string(count) + ":" + std::to_string(samples[0]), buf, bufSize);
    const std::lock_guard lock(fakeMutex);
    samplesHeard += count;
    *status = statusAfterSamples >= 0 && samplesHeard >= statusAfterSamples ? statusThen : 0;
    *aux = std::max(0, samplesHeard - speechFromSamples);
    return answer;
}

// On success the buffer holds the text set by fakeResult instead of being empty.
int endUtterance(char* buf, int bufSize) {
    const int answer = call("endUtterance", "", buf, bufSize);
    if (answer == 1) {
        const std::lock_guard lock(fakeMutex);
        copy(buf, bufSize, result);
    }
    return answer;
}

// On success answers the value set by fakeCalibrateAnswer, 2 by default, and 0 on failure.
int calibrateMicrophone(const int16_t*, int count, char* buf, int bufSize) {
    const int answer = call("calibrateMicrophone", std::to_string(count), buf, bufSize);
    const std::lock_guard lock(fakeMutex);
    return answer == 1 ? calibrateAnswer : 0;
}

// The thresholds are written out before the call and even when it fails.
int volumeAnalysis(int mode, const int16_t*, int voiceCount, const int16_t*, int noiseCount,
                   int* userVoiceThreshold, int* backgroundNoiseThreshold, int* silenceThreshold, char* buf,
                   int bufSize) {
    {
        const std::lock_guard lock(fakeMutex);
        *userVoiceThreshold = thresholds[0];
        *backgroundNoiseThreshold = thresholds[1];
        *silenceThreshold = thresholds[2];
    }
    return call("volumeAnalysis",
                std::to_string(mode) + "," + std::to_string(voiceCount) + "," + std::to_string(noiseCount),
                buf, bufSize);
}

int setVolumeThresholds(int userVoiceThreshold, int backgroundNoiseThreshold, int third, char* buf,
                        int bufSize) {
    return call("setVolumeThresholds",
                std::to_string(userVoiceThreshold) + "," + std::to_string(backgroundNoiseThreshold) + "," +
                    std::to_string(third),
                buf, bufSize);
}

int createWaveFile(const char* path, const int16_t*, int count, int sampleRate, char* buf, int bufSize) {
    return call("createWaveFile",
                std::string(path) + "," + std::to_string(count) + "," + std::to_string(sampleRate), buf,
                bufSize);
}

int setAudioLogging(int enabled) {
    return call("setAudioLogging", std::to_string(enabled), nullptr, 0);
}

// std::to_string writes a double with six decimals, so 0.5 is logged as "0.500000".
int set_N(int number, double value, char* buf, int bufSize) {
    return call("set_N", std::to_string(number) + "," + std::to_string(value), buf, bufSize);
}

int set_S(int number, const char* text, char* buf, int bufSize) {
    return call("set_S", std::to_string(number) + "," + text, buf, bufSize);
}

int lm3g2dmp(const char*, const char*, char* buf, int bufSize) {
    return call("lm3g2dmp", "", buf, bufSize);
}

#ifndef FAKE_WITHOUT_SOME
// Left out of the build that defines FAKE_WITHOUT_SOME, together with setContext.
int tuneThresholds(const int16_t*, int, int, char* buf, int bufSize) {
    return call("tuneThresholds", "", buf, bufSize);
}
#endif

// Logged without its arguments, as are lm3g2dmp and phraseListToDictionaryFile.
int findPhoneticDefinition(const char*, int, char*, char* buf, int bufSize) {
    return call("findPhoneticDefinition", "", buf, bufSize);
}

int phraseListToDictionaryFile(const char*, const char*, char* buf, int bufSize) {
    return call("phraseListToDictionaryFile", "", buf, bufSize);
}

} // extern "C"
