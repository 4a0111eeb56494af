/* Our speech server: the nineteen functions the program binds by name at run time. C-compatible so
 * that the program and other tools can take their function-pointer types from these declarations.
 *
 * Unless a function says otherwise it returns 1 on success and anything else on failure, with a
 * NUL-terminated reason in buf (bufSize bytes, the terminator included); buf also carries returned
 * texts. Audio is signed 16-bit mono PCM at 8000 samples per second; counts are samples, not bytes.
 * Not thread-safe between calls of different threads beyond a lock that keeps each call whole: the
 * program calls it from one thread only. */
#ifndef QUILLON_PHONALYX_H
#define QUILLON_PHONALYX_H

#include <stdint.h>

#if defined(PHONALYX_BUILDING)
#define PHONALYX_EXPORT __attribute__((visibility("default")))
#else
#define PHONALYX_EXPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Reads modelFolder + configFileName and loads the acoustic model it names. */
PHONALYX_EXPORT int initializeEngine(const char* modelFolder, const char* configFileName, char* buf,
                                     int bufSize);
/* Frees the engine; safe when it is not running. Returns 1. */
PHONALYX_EXPORT int shutdownEngine(void);
/* Reads our phone-set file (.alp) and our own pronunciations and spelling rules (.alk). */
PHONALYX_EXPORT int initializePhoneDefEngine(const char* alpPath, const char* alkPath, char* buf,
                                             int bufSize);
/* Returns 1; may be called any number of times. */
PHONALYX_EXPORT int shutdownPhoneDefEngine(void);
/* From now on only the comma-separated phrases are recognised. A phrase is written with "_" between its
 * words and may end in " +NOISE+" ("WALK_FORWARD +NOISE+"); the server listens for the words and
 * reports the phrase as passed. contextPath is the prefix of the files the server may write. */
PHONALYX_EXPORT int setContext(const char* contextPath, const char* commaSeparatedPhrases, char* buf,
                               int bufSize);
/* Opens an utterance: it ends after silenceMs of quiet after speech, or failsafeSilenceMs of quiet by
 * the looser background-noise threshold. */
PHONALYX_EXPORT int beginUtterance(int silenceMs, int failsafeSilenceMs, char* buf, int bufSize);
/* Feeds audio. *status: 1 the utterance is complete, -1 it is too long, 0 keep feeding. *aux: the
 * milliseconds of speech heard so far in this utterance. */
PHONALYX_EXPORT int processAudio(const int16_t* samples, int count, int* status, int* aux, char* buf,
                                 int bufSize);
/* Ends the utterance and writes the recognised phrase, as passed to setContext without its noise marker,
 * into buf; an empty text when nothing in the context was said. */
PHONALYX_EXPORT int endUtterance(char* buf, int bufSize);
/* Measures the room from a stream of audio fed in pieces: 2 when calibration is complete, 1 feed more,
 * 0 failure. */
PHONALYX_EXPORT int calibrateMicrophone(const int16_t* samples, int count, char* buf, int bufSize);
/* mode 3: thresholds from a recording of the user's voice and one of the background noise. */
PHONALYX_EXPORT int volumeAnalysis(int mode, const int16_t* voice, int voiceCount, const int16_t* noise,
                                   int noiseCount, int* userVoiceThreshold, int* backgroundNoiseThreshold,
                                   int* silenceThreshold, char* buf, int bufSize);
/* Thresholds used to find speech and its end; third: the silence threshold, or 1 to derive it. */
PHONALYX_EXPORT int setVolumeThresholds(int userVoiceThreshold, int backgroundNoiseThreshold, int third,
                                        char* buf, int bufSize);
/* Writes a RIFF wave file of 16-bit mono samples. */
PHONALYX_EXPORT int createWaveFile(const char* path, const int16_t* samples, int count, int sampleRate,
                                   char* buf, int bufSize);
/* 1 keeps every utterance's audio as a wave file beside the context files, 0 stops. */
PHONALYX_EXPORT int setAudioLogging(int enabled);
/* Numeric settings; number 1 is the speed boost (value 1.0 on, 0.0 off). */
PHONALYX_EXPORT int set_N(int number, double value, char* buf, int bufSize);
/* Text settings; number 1 is the folder of the audio log, number 2 a file that gets a line for each
 * utterance: the decision and what it was judged on (for tuning; empty stops). */
PHONALYX_EXPORT int set_S(int number, const char* text, char* buf, int bufSize);

/* The pronunciations the server listens for: for each of the comma-separated phrases (written as for
 * setContext) a line in buf with the phrase, a tab, and the first pronunciation of each of its words in the
 * model's phones, " . " between words and "?" for a word it cannot pronounce. flags and result are unused
 * (result may be NULL). */
PHONALYX_EXPORT int findPhoneticDefinition(const char* commaSeparatedPhrases, int flags, char* result,
                                           char* buf, int bufSize);

/* Present for the binding; the program never calls them. They fail with a reason. */
PHONALYX_EXPORT int lm3g2dmp(const char* source, const char* destination, char* buf, int bufSize);
PHONALYX_EXPORT int tuneThresholds(const int16_t* samples, int count, int mode, char* buf, int bufSize);
PHONALYX_EXPORT int phraseListToDictionaryFile(const char* phrases, const char* dictionaryPath, char* buf,
                                               int bufSize);

#ifdef __cplusplus
}
#endif

#endif
