// The nineteen functions the program binds. One server state per process behind one lock; every
// function turns whatever its work throws into a failure with the reason in buf (CallGuard.h).
#include "phonalyx.h"

#include "CallGuard.h"
#include "FileHelpers.h"
#include "Lexicon.h"
#include "Recogniser.h"
#include "ServerSettings.h"
#include "ServerTrace.h"
#include "VolumeAnalysis.h"
#include "WaveFile.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>

namespace {

using namespace quillon::phonalyx;
using quillon::drivers::guardedCall;
using quillon::drivers::TCallFailure;

// The single process-wide state that every exported function works on under serverMutex.
// recogniser is empty until initializeEngine succeeds, while the lexicon and calibration outlive
// engine restarts. contextPath is the current context's path; it names both the cepstral-mean file
// and the default audio log folder.
struct TServerState {
    std::string modelFolder;
    std::unique_ptr<TRecogniser> recogniser;
    TLexicon lexicon;
    std::string contextPath;
    TMicrophoneCalibration calibration;
    bool audioLogging = false;
    std::string audioLogFolder;
    // Counts logged utterances over the process, so two utterances logged in the same second still
    // get different file names.
    int loggedUtterances = 0;
};

// Guards the state: each call runs whole.
std::mutex serverMutex;
TServerState server;

void copyText(char* buf, int bufSize, std::string_view text) noexcept {
    if (buf == nullptr || bufSize <= 0) {
        return;
    }
    // Keeps at most bufSize - 1 bytes and always terminates: "Speech engine" into an 8-byte buffer
    // gives "Speech ", and a size of 1 gives an empty string.
    const size_t length = std::min(text.size(), static_cast<size_t>(bufSize - 1));
    std::memcpy(buf, text.data(), length);
    buf[length] = '\0';
}

// The reason of a failed call: the error's own text, or "(operation) " and a fixed text. Written
// without the heap, which may be what failed.
int failedCall(const char* operation, const TCallFailure& failure, char* buf, int bufSize) noexcept {
    char fixed[128];
    const char* reason = failure.reason;
    // A fixed text is prefixed with the operation, as "(setContext) ...", and snprintf cuts it at
    // 127 characters.
    if (failure.fixedText) {
        std::snprintf(fixed, sizeof fixed, "(%s) %s", operation, failure.reason);
        reason = fixed;
    }
    copyText(buf, bufSize, reason);
    char line[1024];
    std::snprintf(line, sizeof line, "%s: %s", operation, reason);
    trace(line);
    // 0 tells the caller that the call failed.
    return 0;
}

// Runs work under the lock; whatever it throws becomes the failure text and the result 0.
template <class Work> int serve(const char* operation, char* buf, int bufSize, Work work) noexcept {
    return guardedCall(
        [&] {
            // The lock lives inside the work lambda, so it is released when the work returns or
            // throws, before the failure handler writes buf.
            const std::lock_guard lock(serverMutex);
            std::string text;
            const int result = work(text);
            // buf is written only when the work returns, with whatever text it set, which may be
            // empty.
            copyText(buf, bufSize, text);
            return result;
        },
        [&](const TCallFailure& failure) noexcept { return failedCall(operation, failure, buf, bufSize); });
}

std::string withSlash(std::string folder) {
    // "models" becomes "models/"; an empty folder stays empty.
    if (!folder.empty() && folder.back() != '/') {
        folder += '/';
    }
    return folder;
}

TRecogniser& engine() {
    // The exported calls that need the recogniser go through here, so a failed or missing
    // initializeEngine always gives the same reason.
    if (!server.recogniser) {
        throw std::runtime_error("The speech engine is not running: initializeEngine has not succeeded.");
    }
    return *server.recogniser;
}

// The phrases of a list passed in, once the phonetic definitions that pronounce them are loaded.
std::vector<TPhrase> phrasesToPronounce(const char* commaSeparatedPhrases) {
    // Checked before the list is looked at, so a missing definition load is reported even for an
    // empty or null list.
    if (!server.lexicon.definitionsLoaded()) {
        throw std::runtime_error("The phonetic definitions are not loaded: initializePhoneDefEngine has not "
                                 "succeeded.");
    }
    if (commaSeparatedPhrases == nullptr) {
        throw std::runtime_error("The phrase list is missing.");
    }
    return parsePhraseList(commaSeparatedPhrases);
}

const int16_t* audioOrThrow(const int16_t* samples, int count) {
    // A null buffer is allowed only with a count of 0, and is then returned as null; a negative
    // count is always refused.
    if (count < 0 || (samples == nullptr && count > 0)) {
        throw std::runtime_error("Invalid audio buffer (" + std::to_string(count) + " samples).");
    }
    return samples;
}

std::string audioLogFolder() {
    // The folder set through set_S comes first. Next comes one beside the context files, so
    // "/data/kitchen" gives "/data/kitchen-audio/". Last is audio-log in the model folder.
    if (!server.audioLogFolder.empty()) {
        return withSlash(server.audioLogFolder);
    }
    if (!server.contextPath.empty()) {
        return server.contextPath + "-audio/";
    }
    return server.modelFolder + "audio-log/";
}

// One wave file per utterance and a line in the folder's index saying what was made of it.
void logUtterance(const std::string& text) {
    const std::vector<int16_t>& audio = server.recogniser->utteranceAudio();
    // An utterance with no audio leaves no file and no index line.
    if (audio.empty()) {
        return;
    }
    const std::string folder = audioLogFolder();
    std::error_code ignored;
    // Errors are ignored here; a folder that could not be made shows up as the wave file's failure
    // below.
    std::filesystem::create_directories(folder, ignored);
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    const std::string name =
        std::string("utterance-") + stamp + "-" + std::to_string(++server.loggedUtterances) + ".wav";
    try {
        // Written at 8000 Hz, the rate of the 8 kHz audio the engine's frames are measured in.
        writeWaveFile(folder + name, audio.data(), static_cast<int>(audio.size()), 8000);
        std::ofstream index(folder + "utterances.txt", std::ios::app);
        const TUtteranceReport& report = server.recogniser->lastReport();
        // One index line holds the file name, the quoted text returned, the quoted hypothesis and
        // the confidence, plus the reason when the utterance was rejected.
        index << name << ", \"" << text << "\", \"" << report.hypothesis << "\", " << report.confidence
              << (report.rejected ? ", rejected: " + report.reason : std::string()) << "\n";
    } catch (const std::runtime_error& error) {
        // The log is a diagnostic aid: losing it must not cost the user the recognition.
        trace(std::string("audio log: ") + error.what());
    }
}

// The cepstral mean learnt from the speaker and the room is kept beside the context files, so that the
// next engine (after a reset, or the next time the program runs) starts from it rather than from the
// configuration's value. Losing it costs only a little accuracy on the first utterances.
std::string cepstralMeanFile() {
    // Empty without a context, so nothing is then saved or loaded; "/data/kitchen" gives
    // "/data/kitchen.cmn".
    return server.contextPath.empty() ? std::string() : server.contextPath + ".cmn";
}

void saveCepstralMean() {
    // Saved only by an engine that has heard speech, so a mean no speech has shaped is never
    // written over a learnt one.
    if (!server.recogniser || !server.recogniser->heardSpeech() || cepstralMeanFile().empty()) {
        return;
    }
    std::string text;
    for (const float value : server.recogniser->cepstralMean()) {
        // The values are separated by spaces, each with the six decimals std::to_string writes.
        text += std::to_string(value) + " ";
    }
    try {
        quillon::StringToFile(text + "\n", cepstralMeanFile());
    } catch (const std::runtime_error& error) {
        // The next engine then starts from the configuration's mean.
        trace(std::string("cepstral mean: ") + error.what());
    }
}

void loadCepstralMean() {
    // An engine that has already heard speech keeps its own mean rather than the file's.
    if (server.recogniser->heardSpeech() || cepstralMeanFile().empty()) {
        return;
    }
    std::ifstream in(cepstralMeanFile());
    std::vector<float> mean;
    float value = 0;
    // Reading stops at the first token that is not a float; a non-finite value discards the whole
    // file.
    while (in >> value) {
        if (!std::isfinite(value)) {
            return;
        }
        mean.push_back(value);
    }
    // A missing or empty file leaves the engine's mean as it is.
    if (!mean.empty()) {
        server.recogniser->setCepstralMean(mean);
    }
}

int unsupported(const char* operation, char* buf, int bufSize) noexcept {
    // Takes no lock and touches no state: the call always fails with this text.
    if (buf != nullptr && bufSize > 0) {
        std::snprintf(buf, static_cast<size_t>(bufSize), "(%s) Not supported by this speech server.",
                      operation);
    }
    return 0;
}

} // namespace

extern "C" {

int initializeEngine(const char* modelFolder, const char* configFileName, char* buf, int bufSize) {
    return serve("initializeEngine", buf, bufSize, [&](std::string& text) {
        if (modelFolder == nullptr || configFileName == nullptr) {
            throw std::runtime_error("The model folder and the configuration file name are required.");
        }
        // Saved before the reset, while the old engine and its contextPath still exist.
        saveCepstralMean();
        // The old engine goes before the settings are read, so a failed read or engine build
        // leaves no engine at all, and later calls report that initializeEngine has not succeeded.
        server.recogniser.reset();
        server.modelFolder = withSlash(modelFolder);
        const auto started = std::chrono::steady_clock::now();
        const TServerSettings settings = readServerSettings(server.modelFolder + configFileName);
        server.recogniser = std::make_unique<TRecogniser>(settings);
        server.lexicon.setDictionary(settings.lexicon);
        server.lexicon.setEspeak(settings.espeakProgram, settings.espeakVoices, settings.espeakVariants);
        // The new engine has no context; clearing the path makes the next setContext with a path
        // count as a change and load that path's mean.
        server.contextPath.clear();
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started)
                .count();
        text = "Speech engine ready (" + std::to_string(ms) + " ms).";
        trace(text);
        return 1;
    });
}

int shutdownEngine(void) {
    // No buffer is given, so a failure here is only traced.
    return serve("shutdownEngine", nullptr, 0, [&](std::string&) {
        saveCepstralMean();
        server.recogniser.reset();
        server.contextPath.clear();
        return 1;
    });
}

int initializePhoneDefEngine(const char* alpPath, const char* alkPath, char* buf, int bufSize) {
    return serve("initializePhoneDefEngine", buf, bufSize, [&](std::string& text) {
        if (alpPath == nullptr || alkPath == nullptr) {
            throw std::runtime_error("Both phonetic definition files are required.");
        }
        server.lexicon.loadDefinitions(alpPath, alkPath);
        text = "Phonetic definitions loaded.";
        return 1;
    });
}

int shutdownPhoneDefEngine(void) {
    return serve("shutdownPhoneDefEngine", nullptr, 0, [&](std::string&) {
        server.lexicon.clearDefinitions();
        return 1;
    });
}

int setContext(const char* contextPath, const char* commaSeparatedPhrases, char* buf, int bufSize) {
    return serve("setContext", buf, bufSize, [&](std::string& text) {
        TRecogniser& recogniser = engine();
        const std::vector<TPhrase> phrases = phrasesToPronounce(commaSeparatedPhrases);
        const std::string path = contextPath != nullptr ? contextPath : "";
        std::string notes;
        // The phrases go to the recogniser before contextPath changes, so a refused context leaves
        // the path and its mean file as they were.
        recogniser.setContext(phrases, server.lexicon, notes);
        // On a change of path the mean is first saved under the old path, then read from the new
        // one; an engine that has already heard speech keeps its mean, which is later saved under
        // the new path.
        if (path != server.contextPath) {
            saveCepstralMean();
            server.contextPath = path;
            loadCepstralMean();
        }
        text = std::to_string(phrases.size()) + " phrases.";
        if (!path.empty()) {
            try {
                recogniser.writeContextFiles(path);
            } catch (const std::runtime_error& error) {
                // The files only show what the engine was given: listening goes on without them.
                text += std::string(" ") + error.what();
                trace(error.what());
            }
        }
        // notes lists the words the dictionary lacked, as filled in by the recogniser's
        // setContext.
        if (!notes.empty()) {
            text += " Words not in the dictionary:\n" + notes;
            trace(notes);
        }
        return 1;
    });
}

int beginUtterance(int silenceMs, int failsafeSilenceMs, char* buf, int bufSize) {
    return serve("beginUtterance", buf, bufSize, [&](std::string&) {
        TRecogniser& recogniser = engine();
        if (!recogniser.hasContext()) {
            throw std::runtime_error("No phrases to listen for: setContext has not succeeded.");
        }
        recogniser.beginUtterance(silenceMs, failsafeSilenceMs);
        return 1;
    });
}

int processAudio(const int16_t* samples, int count, int* status, int* aux, char* buf, int bufSize) {
    return serve("processAudio", buf, bufSize, [&](std::string&) {
        TRecogniser& recogniser = engine();
        audioOrThrow(samples, count);
        if (!recogniser.utteranceOpen()) {
            throw std::runtime_error("No utterance is open: beginUtterance has not been called.");
        }
        // *status gets the recogniser's status for this audio and *aux the endpointer's
        // milliseconds of speech so far; the return of 1 only says that the call worked.
        const int result = recogniser.processAudio(samples, count);
        if (status != nullptr) {
            *status = result;
        }
        if (aux != nullptr) {
            *aux = recogniser.endpointer().speechMs();
        }
        return 1;
    });
}

int endUtterance(char* buf, int bufSize) {
    return serve("endUtterance", buf, bufSize, [&](std::string& text) {
        TRecogniser& recogniser = engine();
        // Ending with no open utterance succeeds with empty text, so calling it twice is not an
        // error.
        if (!recogniser.utteranceOpen()) {
            return 1;
        }
        text = recogniser.endUtterance();
        if (server.audioLogging) {
            // Logged after endUtterance so that lastReport and the utterance audio describe this
            // utterance.
            logUtterance(text);
        }
        return 1;
    });
}

int calibrateMicrophone(const int16_t* samples, int count, char* buf, int bufSize) {
    return serve("calibrateMicrophone", buf, bufSize, [&](std::string& text) {
        TRecogniser& recogniser = engine();
        audioOrThrow(samples, count);
        // Returns 1 while the calibration still gathers frames, and 2 once it completes and the
        // endpointer has the new background level; the calibration lives in the server state, so
        // it carries on across engine restarts.
        if (!server.calibration.add(samples, count)) {
            return 1;
        }
        recogniser.endpointer().setBackgroundLevel(server.calibration.level());
        text = "Background level " + std::to_string(static_cast<int>(server.calibration.level())) + " dB.";
        return 2;
    });
}

int volumeAnalysis(int mode, const int16_t* voice, int voiceCount, const int16_t* noise, int noiseCount,
                   int* userVoiceThreshold, int* backgroundNoiseThreshold, int* silenceThreshold, char* buf,
                   int bufSize) {
    return serve("volumeAnalysis", buf, bufSize, [&](std::string& text) {
        if (mode != 3) {
            throw std::runtime_error("Unsupported analysis mode " + std::to_string(mode) + ".");
        }
        audioOrThrow(voice, voiceCount);
        audioOrThrow(noise, noiseCount);
        // Each recording must hold at least 80 samples, one 10 ms frame at 8 kHz, so neither list
        // of levels is empty.
        if (voiceCount < 80 || noiseCount < 80) {
            throw std::runtime_error("The recordings are too short to analyse.");
        }
        const TThresholds thresholds = analyseVolumes(voice, voiceCount, noise, noiseCount);
        // Null output pointers are skipped; the values still appear in the text.
        if (userVoiceThreshold != nullptr) {
            *userVoiceThreshold = thresholds.userVoice;
        }
        if (backgroundNoiseThreshold != nullptr) {
            *backgroundNoiseThreshold = thresholds.backgroundNoise;
        }
        if (silenceThreshold != nullptr) {
            *silenceThreshold = thresholds.silence;
        }
        text = "Voice " + std::to_string(thresholds.userVoice) + " dB, background noise " +
               std::to_string(thresholds.backgroundNoise) + " dB, silence " +
               std::to_string(thresholds.silence) + " dB.";
        return 1;
    });
}

int setVolumeThresholds(int userVoiceThreshold, int backgroundNoiseThreshold, int third, char* buf,
                        int bufSize) {
    return serve("setVolumeThresholds", buf, bufSize, [&](std::string&) {
        // Only the first two values are checked; third goes to the endpointer as given.
        if (userVoiceThreshold < 0 || backgroundNoiseThreshold < 0) {
            throw std::runtime_error("Volume thresholds cannot be negative.");
        }
        engine().endpointer().setThresholds(userVoiceThreshold, backgroundNoiseThreshold, third);
        return 1;
    });
}

int createWaveFile(const char* path, const int16_t* samples, int count, int sampleRate, char* buf,
                   int bufSize) {
    return serve("createWaveFile", buf, bufSize, [&](std::string&) {
        // Needs no engine or context, only a name and a non-empty buffer.
        if (path == nullptr || *path == '\0') {
            throw std::runtime_error("The wave file needs a name.");
        }
        writeWaveFile(path, audioOrThrow(samples, count), count, sampleRate);
        return 1;
    });
}

int setAudioLogging(int enabled) {
    return serve("setAudioLogging", nullptr, 0, [&](std::string&) {
        // Any nonzero value turns logging on; it takes effect from the next endUtterance.
        server.audioLogging = enabled != 0;
        return 1;
    });
}

int set_N(int number, double value, char* buf, int bufSize) {
    return serve("set_N", buf, bufSize, [&](std::string&) {
        TRecogniser& recogniser = engine();
        switch (number) {
        case 1:
            // Setting 1: any nonzero value turns the speed boost on, and 0 turns it off.
            recogniser.setSpeedBoost(value != 0.0);
            return 1;
        case 2:
            // Setting 2 replaces the rejection threshold of the running engine.
            recogniser.setRejectionThreshold(value);
            return 1;
        default:
            throw std::runtime_error("Unknown numeric setting " + std::to_string(number) + ".");
        }
    });
}

int set_S(int number, const char* text, char* buf, int bufSize) {
    return serve("set_S", buf, bufSize, [&](std::string&) {
        switch (number) {
        case 1:
            // Setting 1 needs no engine; an empty or null text goes back to the context-based or
            // model-folder default.
            server.audioLogFolder = text != nullptr ? text : "";
            return 1;
        case 2:
            // Setting 2 goes to the running engine, which must exist.
            engine().setDecisionLog(text != nullptr ? text : "");
            return 1;
        default:
            throw std::runtime_error("Unknown text setting " + std::to_string(number) + ".");
        }
    });
}

int lm3g2dmp(const char*, const char*, char* buf, int bufSize) {
    return unsupported("lm3g2dmp", buf, bufSize);
}

int tuneThresholds(const int16_t*, int, int, char* buf, int bufSize) {
    return unsupported("tuneThresholds", buf, bufSize);
}

// The int and char* parameters are ignored; the result is returned only in buf.
int findPhoneticDefinition(const char* commaSeparatedPhrases, int, char*, char* buf, int bufSize) {
    return serve("findPhoneticDefinition", buf, bufSize, [&](std::string& text) {
        const std::vector<TPhrase> phrases = phrasesToPronounce(commaSeparatedPhrases);
        std::set<std::string> words;
        for (const TPhrase& phrase : phrases) {
            // The set pronounces each word once, however many phrases share it.
            words.insert(phrase.words.begin(), phrase.words.end());
        }
        std::string notes;
        const std::map<std::string, TPronunciations> pronunciations = server.lexicon.pronounce(words, notes);
        // A phrase a line: its name, a tab, the first pronunciation of each word, " . " between words.
        for (const TPhrase& phrase : phrases) {
            text += phrase.name + "\t";
            for (size_t i = 0; i < phrase.words.size(); ++i) {
                const auto found = pronunciations.find(phrase.words[i]);
                // A word the lexicon could not pronounce shows as "?", so a two-word phrase with
                // only its first word known reads as its name, a tab, that word's pronunciation, "
                // . " and "?".
                text += (i > 0 ? " . " : "") + (found != pronunciations.end() && !found->second.empty()
                                                    ? found->second.front()
                                                    : std::string("?"));
            }
            text += "\n";
        }
        return 1;
    });
}

int phraseListToDictionaryFile(const char*, const char*, char* buf, int bufSize) {
    return unsupported("phraseListToDictionaryFile", buf, bufSize);
}

} // extern "C"
