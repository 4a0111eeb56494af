#pragma once

#include <string>

namespace quillon::testbed {

// Steers the fake speech server that the code under test has loaded from folder: the test opens the
// same library file, which the process shares, and binds the fake's own control functions.
class TFakeSpeechServer {
public:
    // The fake's folder, as the binding takes it: ends in "/".
    static std::string folder();
    static std::string partialFolder();

    TFakeSpeechServer();
    ~TFakeSpeechServer();
    TFakeSpeechServer(const TFakeSpeechServer&) = delete;
    TFakeSpeechServer& operator=(const TFakeSpeechServer&) = delete;

    void reset();
    // The calls so far, "name(arguments);" each.
    std::string log() const;
    // The last function entered.
    std::string entered() const;
    void fail(const std::string& function, const std::string& text);
    void delay(const std::string& function, int ms);
    void statusAfter(int samples, int status);
    // The speech count processAudio reports is 0 before this many samples, then grows with them.
    void speechFrom(int samples);
    void result(const std::string& text);
    void calibrateAnswer(int answer);
    // What the volume analysis measures from now on.
    void thresholds(int userVoice, int backgroundNoise, int silence);

private:
    void* library_ = nullptr;
};

} // namespace quillon::testbed
