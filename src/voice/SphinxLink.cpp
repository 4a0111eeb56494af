/*
 * Wraps the speech server library behind methods that either succeed or throw. loadDLL opens the
 * shared library and binds every function into functions_ at once, and openSphinx starts the
 * recogniser and then the phonetic-definition engine. Each later call checks validDLL, clears
 * textBuffer_ and, when the server does not return 1, raises the server's own text through fail.
 * An utterance runs as beginUtterance, one or more processAudio calls, then endUtterance, with
 * utteranceActive_ keeping that pairing. audioProcessingMs_ sums the timed processAudio calls
 * since the last beginUtterance, and latencyStats_ keeps the last ten endUtterance latencies.
 */
#include "SphinxLink.h"

#include "DynamicLibrary.h"
#include "FileHelpers.h"
#include "QuillonError.h"
#include "Trace.h"

#include <chrono>
#include <cstdio>
#include <dlfcn.h>

namespace quillon {

namespace {

using Clock = std::chrono::steady_clock;

// Binds one exported symbol into the typed pointer. A missing name throws with that name, which
// loadDLL catches so it can close the library before rethrowing.
template <class Function> void assignProc(void* library, const char* name, Function& function) {
    if (!bindSymbol(library, name, function)) {
        throw EQuillonError(
            std::string("(TSphinxLink.assignProc) DLL Library does not contain a function named: ") + name);
    }
}

// Narrows a container size to the int count that the server's functions take.
int sampleCount(size_t samples) {
    return static_cast<int>(samples);
}

} // namespace

// The order is required: the library must be bound before openSphinx calls into it. When loadDLL
// returns false, openSphinx's validDLL raises the not-found error, so no link is ever built
// without a loaded library. latencyStats_ is created last, and both endUtterance(stats) and
// averageLatency dereference it.
TSphinxLink::TSphinxLink(const std::string& libraryFolder, const std::string& modelFolder,
                         const std::string& configFileName)
    : configFileName_(configFileName), modelFolder_(modelFolder), libraryFolder_(libraryFolder) {
    loadDLL();
    openSphinx();
    latencyStats_ = std::make_unique<TStatsArray>(10);
}

// Calls into the library only while a handle is held. After a resetEngine whose reload failed, the
// handle is null and nothing is called.
TSphinxLink::~TSphinxLink() {
    if (libraryHandle_ != nullptr) {
        closeSphinx();
        shutdownPhoneDefEngine();
    }
}

// Returns at once when a library is already loaded. A file that cannot be opened is logged with
// dlerror's text and returns false, while a library lacking any of the nineteen functions throws.
// RTLD_NOW resolves every symbol now rather than on first use.
bool TSphinxLink::loadDLL() {
    if (libraryHandle_ != nullptr) {
        return true;
    }
    debugMessage("(SphinxLink) Calling Load Library.");
    void* library =
        dlopen((includeTrailingPathDelimiter(libraryFolder_) + kLibraryName).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char* reason = dlerror();
        trace("voice", std::string("(SphinxLink) ") + (reason != nullptr ? reason : "library not loaded"));
        return false;
    }
    debugMessage("(SphinxLink) Assigning function pointers.");
    // Bindings collect in a local copy and are stored together with the handle only after all
    // nineteen succeed, so a partial binding is never visible.
    TServerFunctions bound;
    try {
        assignProc(library, "initializeEngine", bound.initializeEngine);
        assignProc(library, "beginUtterance", bound.beginUtterance);
        assignProc(library, "endUtterance", bound.endUtterance);
        assignProc(library, "shutdownEngine", bound.shutdownEngine);
        assignProc(library, "processAudio", bound.processAudio);
        assignProc(library, "calibrateMicrophone", bound.calibrateMicrophone);
        assignProc(library, "lm3g2dmp", bound.lm3g2dmp);
        assignProc(library, "tuneThresholds", bound.tuneThresholds);
        assignProc(library, "createWaveFile", bound.createWaveFile);
        assignProc(library, "volumeAnalysis", bound.volumeAnalysis);
        assignProc(library, "initializePhoneDefEngine", bound.initializePhoneDefEngine);
        assignProc(library, "shutdownPhoneDefEngine", bound.shutdownPhoneDefEngine);
        assignProc(library, "findPhoneticDefinition", bound.findPhoneticDefinition);
        assignProc(library, "phraseListToDictionaryFile", bound.phraseListToDictionaryFile);
        assignProc(library, "setContext", bound.setContext);
        assignProc(library, "setVolumeThresholds", bound.setVolumeThresholds);
        assignProc(library, "setAudioLogging", bound.setAudioLogging);
        assignProc(library, "set_N", bound.set_N);
        assignProc(library, "set_S", bound.set_S);
    } catch (const EQuillonError&) {
        // A library of the wrong make is of no use; nothing else holds it.
        dlclose(library);
        throw;
    }
    functions_ = bound;
    libraryHandle_ = library;
    return true;
}

// An already unloaded library counts as success. When dlclose fails, the handle and bindings are
// left as they were and false tells resetEngine.
bool TSphinxLink::unloadDLL() {
    if (libraryHandle_ == nullptr) {
        return true;
    }
    if (dlclose(libraryHandle_) != 0) {
        return false;
    }
    libraryHandle_ = nullptr;
    // Clears every pointer together with the handle, so that validDLL refuses calls from then on.
    functions_ = {};
    debugMessage("(SphinxLink) Freeing Library.");
    return true;
}

void TSphinxLink::validDLL() const {
    if (libraryHandle_ == nullptr) {
        throw EQuillonError("(TSphinxLink.validDLL) speech recognition server DLL not found.");
    }
}

// Reads up to the first NUL. Every call site clears textBuffer_[0] first, so a server that writes
// nothing gives an empty message rather than the previous call's text.
std::string TSphinxLink::serverText() const {
    return std::string(textBuffer_.data());
}

void TSphinxLink::fail(const std::string& method) const {
    throw EQuillonError("(TSphinxLink." + method + ") " + serverText());
}

// The server signals success with 1, and any other value raises with whatever it wrote.
// modelFolder_ is joined to the two dictionary file names with no separator added, so it is
// expected to end with one.
void TSphinxLink::openSphinx() {
    validDLL();
    textBuffer_[0] = '\0';
    if (functions_.initializeEngine(modelFolder_.c_str(), configFileName_.c_str(), textBuffer_.data(),
                                    kServerTextSize) != 1) {
        fail("openSphinx");
    }
    initializePhoneDefEngine(modelFolder_ + "cmudict.0.6d.alp", modelFolder_ + "cmudict.0.6d.alk");
}

// Shuts down both engines that openSphinx started, the recogniser first.
void TSphinxLink::closeSphinx() {
    validDLL();
    functions_.shutdownEngine();
    functions_.shutdownPhoneDefEngine();
}

// Closes both engines, unloads and reloads the library, then reopens it. If unloading fails, it
// throws with the library still loaded. If the reload returns false, openSphinx raises not-found
// and the link stays unloaded.
void TSphinxLink::resetEngine() {
    closeSphinx();
    if (!unloadDLL()) {
        throw EQuillonError("(TSphinxLink.resetEngine) Unable to unload the PHONALYX DLL.");
    }
    loadDLL();
    openSphinx();
}

// Resets the audio time for the new utterance. It ends any open utterance first and discards that
// text, so at most one utterance is active at a time.
void TSphinxLink::beginUtterance(int silenceMs, int failsafeMs) {
    validDLL();
    audioProcessingMs_ = 0;
    if (utteranceActive_) {
        endUtterance();
    }
    textBuffer_[0] = '\0';
    if (functions_.beginUtterance(silenceMs, failsafeMs, textBuffer_.data(), kServerTextSize) != 1) {
        fail("beginUtterance");
    }
    // Set only after the server has accepted the start, so a failed begin leaves no utterance
    // open.
    utteranceActive_ = true;
}

// Without an active utterance this returns an empty string and the server is not called. The flag
// is cleared before the call, so even a failing end leaves the link ready for beginUtterance.
std::string TSphinxLink::endUtterance() {
    validDLL();
    if (!utteranceActive_) {
        return {};
    }
    utteranceActive_ = false;
    textBuffer_[0] = '\0';
    if (functions_.endUtterance(textBuffer_.data(), kServerTextSize) != 1) {
        fail("endUtterance");
    }
    return serverText();
}

// The audio time is read before ending, because it covers this utterance's processAudio calls.
// Latency is the end call's wall time in seconds, at millisecond resolution, and it is stored
// before averaging. For example, earlier latencies of 0.1 and 0.4 and a 250 ms end give "L: 0.25,
// A: 0.25". If endUtterance throws, nothing is recorded and stats is left unchanged.
std::string TSphinxLink::endUtterance(std::string& stats) {
    const double audioTime = getAudioProcessingTime();
    const auto started = Clock::now();
    std::string text = endUtterance();
    const double latency =
        static_cast<double>(
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count()) /
        1000.0;
    latencyStats_->addValue(latency);
    char formatted[128];
    std::snprintf(formatted, sizeof formatted, "L: %3.2f, A: %3.2f, APT: %3.2f", latency,
                  latencyStats_->average(), audioTime);
    stats = formatted;
    return text;
}

// Milliseconds summed since the last beginUtterance, given as seconds; 1500 gives 1.5.
double TSphinxLink::getAudioProcessingTime() const {
    return audioProcessingMs_ / 1000.0;
}

// Times the raw-byte call with a steady clock and adds the elapsed whole milliseconds to
// audioProcessingMs_. If the inner call throws, nothing is added.
bool TSphinxLink::processAudio(const TDynamicCharArray& bytes, bool& tooLong, int* speechMs) {
    const auto started = Clock::now();
    int aux = 0;
    const bool over = processAudio(bytes, aux, tooLong);
    if (speechMs != nullptr) {
        *speechMs = aux;
    }
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count();
    int total = 0;
    // elapsed is compared with INT32_MAX before the cast so the conversion cannot wrap, and then
    // the sum is checked with the compiler builtin.
    if (elapsed > INT32_MAX ||
        __builtin_add_overflow(audioProcessingMs_, static_cast<int>(elapsed), &total)) {
        throw ERangeError("(TSphinxLink.processAudio) Audio processing time out of range.");
    }
    audioProcessingMs_ = total;
    return over;
}

// Bytes hold 16-bit samples, so an odd length is refused. An empty buffer returns false (not over)
// without calling the server. tooLong is cleared first so that callers never read a stale value.
bool TSphinxLink::processAudio(const TDynamicCharArray& bytes, int& aux, bool& tooLong) {
    validDLL();
    tooLong = false;
    if (bytes.size() % 2 != 0) {
        throw EQuillonError("(TSphinxLink.processAudio[char array]) invalid audio data array size.");
    }
    if (bytes.empty()) {
        return false;
    }
    return callProcessAudio(bytesToSamples(bytes), aux, tooLong, "processAudio[char array]");
}

// Unlike the byte form, this does no length checks and passes even an empty array to the server.
bool TSphinxLink::processAudio(const TDynamicSmallIntArray& samples, int& aux, bool& tooLong) {
    validDLL();
    tooLong = false;
    return callProcessAudio(samples, aux, tooLong, "processAudio[smallint array]");
}

// The server's status decides the result: 1 means the utterance ended, -1 means it ended as too
// long, and anything else means it goes on. For example, -1 makes tooLong true and returns true.
bool TSphinxLink::callProcessAudio(const TDynamicSmallIntArray& samples, int& aux, bool& tooLong,
                                   const char* method) {
    int status = 0;
    textBuffer_[0] = '\0';
    if (functions_.processAudio(samples.data(), sampleCount(samples.size()), &status, &aux,
                                textBuffer_.data(), kServerTextSize) != 1) {
        fail(method);
    }
    tooLong = status == -1;
    return status == 1 || status == -1;
}

// Follows the same odd-length rule as processAudio, but fewer than two bytes return false without
// a call. A server result of 0 raises, 2 returns true, and any other value returns false.
bool TSphinxLink::calibrateMicrophone(const TDynamicCharArray& bytes) {
    validDLL();
    if (bytes.size() % 2 != 0) {
        throw EQuillonError("(TSphinxLink.calibrateMicrophone[char array]) invalid audio data array size.");
    }
    if (bytes.size() < 2) {
        return false;
    }
    const TDynamicSmallIntArray samples = bytesToSamples(bytes);
    textBuffer_[0] = '\0';
    const int result = functions_.calibrateMicrophone(samples.data(), sampleCount(samples.size()),
                                                      textBuffer_.data(), kServerTextSize);
    if (result == 0) {
        fail("calibrateMicrophone[char array]");
    }
    return result == 2;
}

// Opens an utterance, feeds all the samples in one untimed call and throws when the server judged
// it too long. The text is taken by endUtterance even when the server did not report the utterance
// over.
std::string TSphinxLink::recognizeText(const TDynamicSmallIntArray& samples, int silenceMs, int failsafeMs,
                                       int& aux) {
    beginUtterance(silenceMs, failsafeMs);
    bool tooLong = false;
    processAudio(samples, aux, tooLong);
    if (tooLong) {
        throw EQuillonError("(TSphinxLink.recognizeText) The utterance was too long.");
    }
    return endUtterance();
}

// Loads raw samples from the file and recognises them in one pass; aux is discarded.
std::string TSphinxLink::recoFromFile(const std::string& fileName, int silenceMs, int failsafeMs) {
    const TDynamicSmallIntArray samples = loadRawAudioFile(fileName);
    int aux = 0;
    return recognizeText(samples, silenceMs, failsafeMs, aux);
}

// An empty array returns without calling the server. The fixed 8000 is passed through to the
// server unchanged.
void TSphinxLink::createWaveFile(const std::string& fileName, const TDynamicSmallIntArray& samples) {
    validDLL();
    if (samples.size() % 2 != 0) {
        throw EQuillonError("(TSphinxLink.createWaveFile) invalid audio data array size.");
    }
    if (samples.empty()) {
        return;
    }
    textBuffer_[0] = '\0';
    if (functions_.createWaveFile(fileName.c_str(), samples.data(), sampleCount(samples.size()), 8000,
                                  textBuffer_.data(), kServerTextSize) != 1) {
        fail("createWaveFile");
    }
}

// Both recordings must be non-empty. The server writes the three thresholds through their
// addresses, and mode is passed through untouched.
void TSphinxLink::VolumeAnalysis(int mode, const TDynamicSmallIntArray& voice,
                                 const TDynamicSmallIntArray& noise, int& userVoiceThreshold,
                                 int& backgroundNoiseThreshold, int& silenceThreshold) {
    validDLL();
    if (voice.empty()) {
        throw EQuillonError("(TSphinxLink.volumeAnalysis) user voice recording is empty.");
    }
    if (noise.empty()) {
        throw EQuillonError("(TSphinxLink.volumeAnalysis) background noise recording is empty.");
    }
    textBuffer_[0] = '\0';
    if (functions_.volumeAnalysis(mode, voice.data(), sampleCount(voice.size()), noise.data(),
                                  sampleCount(noise.size()), &userVoiceThreshold, &backgroundNoiseThreshold,
                                  &silenceThreshold, textBuffer_.data(), kServerTextSize) != 1) {
        fail("volumeAnalysis");
    }
}

// Appends the +NOISE+ token to every phrase that lacks it, then joins the phrases with commas. For
// example, {"GO", "STOP +NOISE+"} is sent as "GO +NOISE+,STOP +NOISE+". The full list is also
// written to the debug log.
void TSphinxLink::setContext(const std::string& contextPath, const TDynamicStringArray& phrases) {
    validDLL();
    if (phrases.empty()) {
        throw EQuillonError("(TSphinxLink.setContext) Empty phrase list.");
    }
    TDynamicStringArray marked;
    for (const std::string& phrase : phrases) {
        marked.push_back(phrase.find("+NOISE+") == std::string::npos ? phrase + " +NOISE+" : phrase);
    }
    const std::string joined = implode(marked, ",");
    debugMessage("(SetContext) ALL PHRASES LIST: " + joined);
    textBuffer_[0] = '\0';
    if (functions_.setContext(contextPath.c_str(), joined.c_str(), textBuffer_.data(), kServerTextSize) !=
        1) {
        fail("setContext");
    }
}

// Sends the comma-joined phrases and returns whatever the server wrote into textBuffer_, read up
// to the first NUL.
std::string TSphinxLink::findPhoneticDefinition(const TDynamicStringArray& phrases) {
    validDLL();
    textBuffer_[0] = '\0';
    if (functions_.findPhoneticDefinition(implode(phrases, ",").c_str(), 0, nullptr, textBuffer_.data(),
                                          kServerTextSize) != 1) {
        fail("findPhoneticDefinition");
    }
    return textBuffer_.data();
}

void TSphinxLink::setVolumeThresholds(int userVoiceThreshold, int backgroundNoiseThreshold, int third) {
    validDLL();
    textBuffer_[0] = '\0';
    if (functions_.setVolumeThresholds(userVoiceThreshold, backgroundNoiseThreshold, third,
                                       textBuffer_.data(), kServerTextSize) != 1) {
        fail("setVolumeThresholds");
    }
}

// Unlike the other setters, this never raises. It reports whether the server returned 1 and does
// not touch textBuffer_.
bool TSphinxLink::setAudioLogging(bool enabled) {
    validDLL();
    return functions_.setAudioLogging(enabled ? 1 : 0) == 1;
}

// number and value reach the server unchanged, and any result other than 1 raises the server's
// text.
void TSphinxLink::set_N(int number, double value) {
    validDLL();
    textBuffer_[0] = '\0';
    if (functions_.set_N(number, value, textBuffer_.data(), kServerTextSize) != 1) {
        fail("set_N");
    }
}

void TSphinxLink::set_S(int number, const std::string& text) {
    validDLL();
    textBuffer_[0] = '\0';
    if (functions_.set_S(number, text.c_str(), textBuffer_.data(), kServerTextSize) != 1) {
        fail("set_S");
    }
}

void TSphinxLink::initializePhoneDefEngine(const std::string& alpPath, const std::string& alkPath) {
    validDLL();
    textBuffer_[0] = '\0';
    if (functions_.initializePhoneDefEngine(alpPath.c_str(), alkPath.c_str(), textBuffer_.data(),
                                            kServerTextSize) != 1) {
        fail("initializePhoneDefEngine");
    }
}

// The server's result is not checked here.
void TSphinxLink::shutdownPhoneDefEngine() {
    validDLL();
    functions_.shutdownPhoneDefEngine();
}

} // namespace quillon
