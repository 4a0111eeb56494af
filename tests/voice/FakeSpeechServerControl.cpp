/*
 * Loads the fake speech server's shared library and drives it through control functions it
 * exports, looking each one up by name on every call. The constructor opens the library with
 * dlopen and resets the fake, and the destructor closes the handle. Each method resolves its
 * symbol through bound and calls it with the arguments. Text the fake hands back is copied out of
 * a buffer it fills: 100000 bytes for the log and 128 for the last entered function.
 */
#include "FakeSpeechServerControl.h"

#include <dlfcn.h>
#include <stdexcept>

namespace quillon::testbed {

namespace {

// Casts dlsym's result to the pointer type the caller names; a symbol the library lacks throws
// std::runtime_error naming it instead of returning null.
template <class Function> Function bound(void* library, const char* name) {
    auto* function = reinterpret_cast<Function>(dlsym(library, name));
    if (function == nullptr) {
        throw std::runtime_error(std::string("fake speech server lacks ") + name);
    }
    return function;
}

} // namespace

std::string TFakeSpeechServer::folder() {
    return FAKE_SPEECH_SERVER_FOLDER "/";
}

std::string TFakeSpeechServer::partialFolder() {
    return FAKE_SPEECH_SERVER_PARTIAL_FOLDER "/";
}

TFakeSpeechServer::TFakeSpeechServer() {
    // RTLD_NOW resolves every symbol at load time, so an incomplete library fails here rather than
    // at a later call.
    library_ = dlopen((folder() + "libphonalyx1.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library_ == nullptr) {
        throw std::runtime_error(std::string("cannot load the fake speech server: ") + dlerror());
    }
    // Starts from a clean fake, whatever an earlier control object left set.
    reset();
}

TFakeSpeechServer::~TFakeSpeechServer() {
    dlclose(library_);
}

void TFakeSpeechServer::reset() {
    bound<void (*)()>(library_, "fakeReset")();
}

std::string TFakeSpeechServer::log() const {
    std::string text(100000, '\0');
    bound<void (*)(char*, int)>(library_, "fakeLog")(text.data(), static_cast<int>(text.size()));
    // c_str() stops at the first zero byte, so the trailing zeros of the 100000-byte buffer are
    // dropped.
    return text.c_str();
}

std::string TFakeSpeechServer::entered() const {
    char text[128];
    bound<void (*)(char*, int)>(library_, "fakeEntered")(text, sizeof text);
    return text;
}

void TFakeSpeechServer::fail(const std::string& function, const std::string& text) {
    bound<void (*)(const char*, const char*)>(library_, "fakeFail")(function.c_str(), text.c_str());
}

void TFakeSpeechServer::delay(const std::string& function, int ms) {
    bound<void (*)(const char*, int)>(library_, "fakeDelay")(function.c_str(), ms);
}

void TFakeSpeechServer::statusAfter(int samples, int status) {
    bound<void (*)(int, int)>(library_, "fakeStatusAfter")(samples, status);
}

void TFakeSpeechServer::speechFrom(int samples) {
    bound<void (*)(int)>(library_, "fakeSpeechFrom")(samples);
}

void TFakeSpeechServer::result(const std::string& text) {
    bound<void (*)(const char*)>(library_, "fakeResult")(text.c_str());
}

void TFakeSpeechServer::calibrateAnswer(int answer) {
    bound<void (*)(int)>(library_, "fakeCalibrateAnswer")(answer);
}

void TFakeSpeechServer::thresholds(int userVoice, int backgroundNoise, int silence) {
    bound<void (*)(int, int, int)>(library_, "fakeThresholds")(userVoice, backgroundNoise, silence);
}

} // namespace quillon::testbed
