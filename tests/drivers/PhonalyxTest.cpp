// libphonalyx1.so through its exported functions, loaded by path as the program loads it, from the
// installed tree beside the test programs, on speech made with espeak-ng.
#include "phonalyx.h"
#include "FailingAllocations.h"
#include "FileHelpers.h"
#include "FileSizeLimit.h"
#include "SpeechCorpus.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

using quillon::loadRawAudioFile;
using quillon::TDynamicSampleArray;
using quillon::testbed::FailingAllocations;
using quillon::testbed::TSpeechCorpus;
using ::testing::ContainsRegex;
using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace {

// Every server call gets this buffer and its capacity, and writes its message or answer text
// there; the tests read it back as a C string, so they depend on the terminated write that
// RefusalsComeWithAReason checks with a short buffer.
constexpr int kBufSize = 10001;
// Paths are built by plain concatenation onto this, so the trailing slash matters: kSphinx +
// "libphonalyx1.so" then names a file inside the folder, not a sibling of it.
const std::string kSphinx = PHONALYX_FOLDER "/";

// The server's functions, bound by name.
struct TServer {
    // Handle from dlopen. It is never closed, so the bound pointers stay valid for as long as the
    // process runs.
    void* library = nullptr;
    // decltype gives each pointer the exact type declared in phonalyx.h, so a signature changed in
    // the header fails to compile here instead of being called with the wrong arguments.
    decltype(&::initializeEngine) initializeEngine = nullptr;
    decltype(&::shutdownEngine) shutdownEngine = nullptr;
    decltype(&::initializePhoneDefEngine) initializePhoneDefEngine = nullptr;
    decltype(&::shutdownPhoneDefEngine) shutdownPhoneDefEngine = nullptr;
    decltype(&::setContext) setContext = nullptr;
    decltype(&::beginUtterance) beginUtterance = nullptr;
    decltype(&::processAudio) processAudio = nullptr;
    decltype(&::endUtterance) endUtterance = nullptr;
    decltype(&::calibrateMicrophone) calibrateMicrophone = nullptr;
    decltype(&::volumeAnalysis) volumeAnalysis = nullptr;
    decltype(&::setVolumeThresholds) setVolumeThresholds = nullptr;
    decltype(&::createWaveFile) createWaveFile = nullptr;
    decltype(&::setAudioLogging) setAudioLogging = nullptr;
    decltype(&::set_N) set_N = nullptr;
    decltype(&::set_S) set_S = nullptr;
    decltype(&::lm3g2dmp) lm3g2dmp = nullptr;
    decltype(&::tuneThresholds) tuneThresholds = nullptr;
    decltype(&::findPhoneticDefinition) findPhoneticDefinition = nullptr;
    decltype(&::phraseListToDictionaryFile) phraseListToDictionaryFile = nullptr;

    TServer() {
        // RTLD_NOW resolves all of the library's symbols at load, so an unresolved dependency
        // fails here in the fixture rather than at some later call; RTLD_LOCAL keeps its symbols
        // from resolving libraries loaded afterwards.
        library = dlopen((kSphinx + "libphonalyx1.so").c_str(), RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) {
            // A throw from the fixture's constructor fails the test, and googletest reports the
            // dlerror text.
            throw std::runtime_error(dlerror());
        }
        // All nineteen names are bound up front, so a library lacking any export fails every test
        // at once, naming the missing function.
        bind(initializeEngine, "initializeEngine");
        bind(shutdownEngine, "shutdownEngine");
        bind(initializePhoneDefEngine, "initializePhoneDefEngine");
        bind(shutdownPhoneDefEngine, "shutdownPhoneDefEngine");
        bind(setContext, "setContext");
        bind(beginUtterance, "beginUtterance");
        bind(processAudio, "processAudio");
        bind(endUtterance, "endUtterance");
        bind(calibrateMicrophone, "calibrateMicrophone");
        bind(volumeAnalysis, "volumeAnalysis");
        bind(setVolumeThresholds, "setVolumeThresholds");
        bind(createWaveFile, "createWaveFile");
        bind(setAudioLogging, "setAudioLogging");
        bind(set_N, "set_N");
        bind(set_S, "set_S");
        bind(lm3g2dmp, "lm3g2dmp");
        bind(tuneThresholds, "tuneThresholds");
        bind(findPhoneticDefinition, "findPhoneticDefinition");
        bind(phraseListToDictionaryFile, "phraseListToDictionaryFile");
    }
    // The library stays loaded, as in the program.
    template <class Function> void bind(Function& function, const char* name) {
        // Function is deduced as the member's pointer type, so dlsym's void* is cast straight to
        // the right signature; the name must match the unmangled exported name.
        function = reinterpret_cast<Function>(dlsym(library, name));
        if (function == nullptr) {
            throw std::runtime_error(std::string("no ") + name);
        }
    }
};

// What one utterance came to.
struct THeard {
    // What endUtterance left in buf. The tests read an empty text as a rejection.
    std::string text;
    // Status as processAudio set it: 0 while still listening; the tests expect 1 when the end of
    // speech is found and -1 when the speech ran too long.
    int status = 0;
    // Samples fed when the server reported the end; -1 when it did not.
    int endAt = -1;
};

// Each test builds its own TServer, but dlopen of a path that is already loaded returns the same
// library, so its engine state would carry over between tests; the destructor's shutdowns are what
// reset it.
class PhonalyxTest : public ::testing::Test {
protected:
    TServer server;
    // Zero-filled, so it reads as an empty string until a call writes to it.
    char buf[kBufSize] = {};
    std::filesystem::path scratch;

    PhonalyxTest() {
        // The process id and the test's name make the folder unique, so concurrent test programs
        // and tests never share context or log files.
        scratch = std::filesystem::temp_directory_path() /
                  ("phonalyx-test-" + std::to_string(::getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(scratch);
    }
    // Both engines are shut down whether or not the test started them.
    ~PhonalyxTest() override {
        server.shutdownEngine();
        server.shutdownPhoneDefEngine();
        std::error_code ignored;
        // Errors are swallowed so that the destructor cannot throw.
        std::filesystem::remove_all(scratch, ignored);
    }

    // An ASSERT failure here returns only from open, not from the test, so the test carries on and
    // its later expectations fail as well.
    void open(const std::string& phrases, const std::string& folder = kSphinx) {
        // A return of 1 is success; on any other value buf holds the reason, which is streamed
        // into the failure message.
        ASSERT_EQ(server.initializeEngine(folder.c_str(), "config-sphinx.txt", buf, kBufSize), 1) << buf;
        ASSERT_EQ(server.initializePhoneDefEngine((kSphinx + "cmudict.0.6d.alp").c_str(),
                                                  (kSphinx + "cmudict.0.6d.alk").c_str(), buf, kBufSize),
                  1)
            << buf;
        // The phrases are a comma-separated list. The context files are written next to
        // scratch/phonalyx-ctx under their own extensions (.dict and .fsg, and .cmn for the saved
        // normalisation), as the later tests read them.
        ASSERT_EQ(server.setContext((scratch / "phonalyx-ctx").c_str(), phrases.c_str(), buf, kBufSize), 1)
            << buf;
    }

    // Feeds the samples in the recorder's 1000-sample buffers (or pieces of the size given) until the
    // server reports an end.
    THeard hear(const TDynamicSampleArray& samples, int silenceMs = 300, int failsafeMs = 600,
                size_t piece = 1000) {
        THeard heard;
        // silenceMs and failsafeMs go straight to beginUtterance; by default they are 300 and 600.
        EXPECT_EQ(server.beginUtterance(silenceMs, failsafeMs, buf, kBufSize), 1) << buf;
        // The loop stops at the first nonzero status, so samples after the reported end are never
        // fed.
        for (size_t at = 0; at < samples.size() && heard.status == 0; at += piece) {
            // The last piece may be shorter: 2500 samples fed in 1000-sample pieces go in as 1000,
            // 1000 and 500.
            const int count = static_cast<int>(std::min(piece, samples.size() - at));
            // The server fills aux, but the tests never check it.
            int aux = 0;
            EXPECT_EQ(server.processAudio(samples.data() + at, count, &heard.status, &aux, buf, kBufSize), 1)
                << buf;
            if (heard.status != 0) {
                // endAt counts up to the end of the piece in which the end was reported, so it is
                // only as exact as the piece size: an end reported during the third 1000-sample
                // piece gives 3000.
                heard.endAt = static_cast<int>(at) + count;
            }
        }
        // endUtterance is called even when no end was reported, which closes the utterance so the
        // next hear can begin another; its answer comes back in buf.
        EXPECT_EQ(server.endUtterance(buf, kBufSize), 1) << buf;
        heard.text = buf;
        return heard;
    }

    // Each entry gives a name, the text to speak and the expected answer, where an empty answer
    // means the utterance must be rejected; generate then makes the recordings with
    // SPEECH_GENERATOR in SPEECH_CORPUS_FOLDER.
    static TSpeechCorpus corpus() {
        TSpeechCorpus corpus(SPEECH_CORPUS_FOLDER);
        corpus.addSpoken("server-zorblax", "zorblax wiggle", "ZORBLAX_WIGGLE");
        corpus.addSpoken("server-walk", "walk forward", "WALK_FORWARD");
        corpus.addSpoken("server-stop", "stop", "STOP", 3);
        corpus.addSpoken("server-sentence", "could you pass me the salt please", "");
        corpus.generate(SPEECH_GENERATOR);
        return corpus;
    }
};

// Uniform integers in [-amplitude, amplitude] at 8000 samples a second. The fixed seed gives the
// same samples on every run, and the length is truncated: noise(1.5, ...) gives 12000 samples.
TDynamicSampleArray noise(double seconds, int amplitude) {
    std::mt19937 random(7);
    std::uniform_int_distribution<int> value(-amplitude, amplitude);
    TDynamicSampleArray samples(static_cast<size_t>(seconds * 8000));
    for (int16_t& sample : samples) {
        sample = static_cast<int16_t>(value(random));
    }
    return samples;
}

TEST_F(PhonalyxTest, TellsThePronunciationsItListensFor) {
    // ZORBLAX_WIGGLE is not in the context, yet the lookup below must still give it a
    // pronunciation.
    open("WALK_FORWARD +NOISE+");
    // The entries are trimmed of blanks and drop their +NOISE+ suffix: " stop " comes back as
    // "stop", and "ZORBLAX_WIGGLE +NOISE+" as ZORBLAX_WIGGLE.
    ASSERT_EQ(server.findPhoneticDefinition("WALK_FORWARD,ZORBLAX_WIGGLE +NOISE+, stop ", 0, nullptr, buf,
                                            kBufSize),
              1)
        << buf;
    const std::string text = buf;
    // Each line is the phrase, a tab, then the phones of each word, with the words separated by "
    // . ".
    EXPECT_THAT(text, StartsWith("WALK_FORWARD\tW AO K . F AO R W ER D\n"));
    EXPECT_THAT(text, HasSubstr("\nstop\tS T AA P\n"));
    // A word no dictionary has gets the pronunciation the grammar would use, not a question mark.
    EXPECT_THAT(text, ContainsRegex("\nZORBLAX_WIGGLE\t[A-Z ]+ \\. [A-Z ]+\n"));
}

TEST_F(PhonalyxTest, ListensForThePhrasesAsPassedEvenWithWordsNoDictionaryHas) {
    const TSpeechCorpus speech = corpus();
    open("ZORBLAX_WIGGLE +NOISE+,WALK_FORWARD +NOISE+,STOP +NOISE+,TURN_LEFT,GO_TO_SLEEP +NOISE+");
    // setContext's message in buf names the word that no dictionary held.
    EXPECT_THAT(std::string(buf), HasSubstr("zorblax (espeak-ng): "));
    for (const char* name : {"server-zorblax", "server-walk", "server-stop"}) {
        const TSpeechCorpus::TUtterance& utterance = speech.utterance(name);
        // Each utterance is fed in the default 1000-sample pieces with a 300 ms silence interval.
        const THeard heard = hear(loadRawAudioFile(utterance.rawFile));
        EXPECT_EQ(heard.text, utterance.expected) << name;
        EXPECT_EQ(heard.status, 1) << name << ": the end of speech is found";
        // Found within the silence interval and a buffer after the end of speech.
        EXPECT_LE(heard.endAt, utterance.speechEnd + 300 * 8 + 1000) << name;
    }
    EXPECT_EQ(hear(loadRawAudioFile(speech.utterance("server-sentence").rawFile)).text, "")
        << "a sentence that is no phrase is rejected";
    EXPECT_EQ(hear(noise(1.5, 12000)).text, "") << "noise is rejected";
    // Two seconds of zeros. Because status stays 0, hear feeds all of them and then still closes
    // the utterance.
    const THeard quiet = hear(TDynamicSampleArray(16000));
    EXPECT_EQ(quiet.status, 0) << "silence never ends an utterance";
    EXPECT_EQ(quiet.text, "");
}

TEST_F(PhonalyxTest, AWholePhraseEndsBeforeTheSilenceIntervalUnlessALongerPhraseBeginsWithIt) {
    TSpeechCorpus speech = corpus();
    // The corpus returned by corpus() is extended and generated again before use.
    speech.addSpoken("server-turn-left", "turn left", "TURN_LEFT");
    speech.generate(SPEECH_GENERATOR);
    // The shipped configuration without the early end, for where each utterance ends on the silence
    // interval alone.
    const std::filesystem::path intervalOnly = scratch / "interval-only";
    // The folder lies inside scratch, so the fixture removes it with the rest.
    std::filesystem::create_directories(intervalOnly);
    {
        std::ifstream in(kSphinx + "config-sphinx.txt");
        std::ofstream out(intervalOnly / "config-sphinx.txt");
        for (std::string line; std::getline(in, line);) {
            // rfind(prefix, 0) == 0 is a starts-with test: only a line beginning with early_end_ms
            // is replaced, and every other line is copied unchanged.
            out << (line.rfind("early_end_ms", 0) == 0 ? "early_end_ms = 0" : line) << "\n";
        }
    }
    // sooner: the early end must fire; onTheInterval: it must not fire; either: only the texts are
    // compared.
    enum class TEnd { sooner, onTheInterval, either };
    struct Case {
        const char* utterance;
        const char* phrases;
        TEnd end;
    };
    const char* const phrases = "WALK_FORWARD,STOP +NOISE+,TURN_LEFT";
    const char* const withLonger = "WALK_FORWARD,STOP +NOISE+,TURN_LEFT,TURN_LEFT_SLOWLY";
    const Case cases[] = {
        {"server-walk", phrases, TEnd::sooner},
        {"server-stop", phrases, TEnd::sooner},
        {"server-turn-left", phrases, TEnd::sooner},
        // The speaker may only be pausing before "slowly".
        {"server-turn-left", withLonger, TEnd::onTheInterval},
        // Ended sooner or not, the rejection still judges it.
        {"server-sentence", phrases, TEnd::either},
    };
    // Fed a frame at a time, so that where the end was found is exact.
    constexpr size_t kFrame = 80;
    // The failsafe passed to beginUtterance is twice this, 600 ms.
    constexpr int kSilenceMs = 300;
    for (const Case& c : cases) {
        const TSpeechCorpus::TUtterance& utterance = speech.utterance(c.utterance);
        const TDynamicSampleArray samples = loadRawAudioFile(utterance.rawFile);
        const std::string context = std::string(c.utterance) + " in " + c.phrases;
        // Appending an empty element gives the path a trailing separator, which initializeEngine
        // needs because it joins the folder to the file name directly, as the
        // "/nowhere/config-sphinx.txt" message below shows.
        open(c.phrases, (intervalOnly / "").string());
        const THeard full = hear(samples, kSilenceMs, 2 * kSilenceMs, kFrame);
        // The engine is shut down between the runs so that open can start it again from the other
        // folder.
        server.shutdownEngine();
        open(c.phrases);
        const THeard heard = hear(samples, kSilenceMs, 2 * kSilenceMs, kFrame);
        server.shutdownEngine();
        EXPECT_EQ(heard.text, utterance.expected) << context;
        EXPECT_EQ(full.text, utterance.expected) << context << ", on the silence interval alone";
        ASSERT_EQ(full.status, 1) << context;
        ASSERT_EQ(heard.status, 1) << context;
        if (c.end == TEnd::sooner) {
            // At least a third of the interval sooner.
            EXPECT_LE(heard.endAt, full.endAt - kSilenceMs / 3 * 8) << context;
        } else if (c.end == TEnd::onTheInterval) {
            // Equal ends mean the early end did not fire, so the interval alone decided the end.
            EXPECT_EQ(heard.endAt, full.endAt) << context;
        }
    }
}

TEST_F(PhonalyxTest, ChatterIsNotTakenForACommand) {
    // Everyday sentences and words that a closed phrase list used to map onto a command, in voices
    // built from recorded speech, against a whole robot's phrases.
    TSpeechCorpus speech(SPEECH_CORPUS_FOLDER);
    // at(0) throws when no voice of that kind exists, which fails the test instead of reading past
    // the end.
    const std::vector<TSpeechCorpus::TVoice> voices = {speech.voices("test", "flite").at(0),
                                                       speech.voices("test", "festival").at(0)};
    const char* chatter[] = {"what time is it", "banana", "television", "my phone is ringing",
                             "open the window"};
    for (const TSpeechCorpus::TVoice& voice : voices) {
        for (const char* text : chatter) {
            std::string name = "chatter-" + std::string(text) + "-" + voice.name;
            // Spaces become underscores, and the voice's name is appended, so that each voice's
            // recording of a text gets its own file name.
            std::replace(name.begin(), name.end(), ' ', '_');
            speech.addSpoken(name, text, "", voice);
        }
    }
    speech.generate(SPEECH_GENERATOR);
    const quillon::TDynamicStringArray phrases =
        TSpeechCorpus::robotPhrases(kSphinx + "../codes/", "ROBOSAPIEN_V1");
    std::string list;
    for (const std::string& phrase : phrases) {
        // The comma is added only once the list is non-empty, which gives "A +NOISE+,B +NOISE+"
        // with no leading separator.
        list += (list.empty() ? "" : ",") + phrase + " +NOISE+";
    }
    open(list);
    for (const TSpeechCorpus::TUtterance& utterance : speech.utterances()) {
        EXPECT_EQ(hear(loadRawAudioFile(utterance.rawFile)).text, "") << utterance.name;
    }
}

TEST_F(PhonalyxTest, ANewEngineStartsFromTheNormalisationTheLastOneLearnt) {
    const TSpeechCorpus speech = corpus();
    open("WALK_FORWARD +NOISE+,STOP +NOISE+");
    // The saved normalisation file is named after the context path, with ".cmn" appended.
    const std::filesystem::path saved = scratch / "phonalyx-ctx.cmn";
    server.shutdownEngine();
    // Shutting down with nothing heard must write no file.
    EXPECT_FALSE(std::filesystem::exists(saved)) << "nothing heard, nothing learnt";

    open("WALK_FORWARD +NOISE+,STOP +NOISE+");
    EXPECT_EQ(hear(loadRawAudioFile(speech.utterance("server-walk").rawFile)).text, "WALK_FORWARD");
    server.shutdownEngine();
    std::ifstream in(saved);
    // The file is read as whitespace-separated numbers, stopping at the first token that does not
    // parse.
    std::vector<double> mean{std::istream_iterator<double>(in), std::istream_iterator<double>()};
    EXPECT_EQ(mean.size(), 13U) << "one value a cepstral coefficient";

    // A damaged file is ignored: the engine starts from the configuration's mean and still hears.
    std::ofstream(saved) << "nan 1 2\n";
    // The engine starts again over the damaged file, whose first value is nan, and must still
    // recognise STOP.
    open("WALK_FORWARD +NOISE+,STOP +NOISE+");
    EXPECT_EQ(hear(loadRawAudioFile(speech.utterance("server-stop").rawFile)).text, "STOP");
}

// The context files only show what the engine was given: a disk too full for them leaves the old ones
// whole and says so, and the context is taken all the same.
TEST_F(PhonalyxTest, AFullDiskLeavesTheOldContextFilesWholeAndSaysSo) {
    open("WALK_FORWARD +NOISE+,STOP +NOISE+");
    const std::filesystem::path context = scratch / "phonalyx-ctx";
    const std::string old = "old";
    for (const char* extension : {".dict", ".fsg"}) {
        // Known contents are planted so that the checks afterwards can tell whether a failed write
        // damaged the old files.
        quillon::StringToFile(old, context.string() + extension);
    }
    {
        // The limit lasts only for this block, and so only for the setContext call below; it ends
        // before the files are read back.
        const quillon::testbed::FileSizeLimit fullDisk(16);
        // setContext still returns 1: the context is accepted even though its files could not be
        // written.
        ASSERT_EQ(server.setContext(context.c_str(), "TURN_LEFT +NOISE+,STOP +NOISE+", buf, kBufSize), 1)
            << buf;
    }
    EXPECT_THAT(std::string(buf), HasSubstr("Unable to write the file"));
    for (const char* extension : {".dict", ".fsg"}) {
        EXPECT_EQ(quillon::loadStringFromFile(context.string() + extension), old) << extension;
    }
    // A successful beginUtterance shows that the engine took the phrases despite the failed write.
    EXPECT_EQ(server.beginUtterance(300, 600, buf, kBufSize), 1) << buf;
}

TEST_F(PhonalyxTest, TheDecisionLogSaysWhatEachUtteranceWasJudgedOn) {
    const TSpeechCorpus speech = corpus();
    open("WALK_FORWARD +NOISE+,STOP +NOISE+");
    const std::string log = (scratch / "decisions.tsv").string();
    // Text setting 2 names the decision log file, as the reads below show.
    ASSERT_EQ(server.set_S(2, log.c_str(), buf, kBufSize), 1) << buf;
    hear(loadRawAudioFile(speech.utterance("server-walk").rawFile));
    hear(loadRawAudioFile(speech.utterance("server-sentence").rawFile));
    std::ifstream in(log);
    std::string line;
    ASSERT_TRUE(std::getline(in, line));
    EXPECT_THAT(line, StartsWith("WALK_FORWARD\tWALK_FORWARD\t")) << "the phrase heard and the answer";
    // Sixteen tabs means seventeen fields on an accepted utterance's line.
    EXPECT_EQ(std::count(line.begin(), line.end(), '\t'), 16);
    ASSERT_TRUE(std::getline(in, line));
    const auto fields = quillon::Split(line, '\t', true);
    // At least 15 fields must be present before fields[13] may be indexed.
    ASSERT_GE(fields.size(), 15U);
    EXPECT_EQ(fields[1], "") << "the sentence was not accepted";
    EXPECT_NE(fields[13], "") << "and the reason is given";
}

TEST_F(PhonalyxTest, SpeechWithoutAPauseBecomesTooLong) {
    open("STOP");
    // A quiet second, then sound that never pauses.
    TDynamicSampleArray samples(8000);
    const TDynamicSampleArray loud = noise(10, 8000);
    samples.insert(samples.end(), loud.begin(), loud.end());
    const THeard heard = hear(samples, 300, 600);
    // -1 is the status for speech that ran too long without a pause.
    EXPECT_EQ(heard.status, -1);
    // 9 * 8000 = 72000 samples, nine seconds from the start of the feed, eight of them into the
    // loud part.
    EXPECT_GE(heard.endAt, 9 * 8000) << "after the longest utterance of the configuration";
    EXPECT_EQ(heard.text, "");
}

TEST_F(PhonalyxTest, SpeedBoostStillRecognises) {
    const TSpeechCorpus speech = corpus();
    open("WALK_FORWARD +NOISE+,STOP +NOISE+,TURN_LEFT +NOISE+");
    // Numeric setting 1 is set to 1.0 and later back to 0.0, and recognition must hold under
    // either value.
    ASSERT_EQ(server.set_N(1, 1.0, buf, kBufSize), 1) << buf;
    EXPECT_EQ(hear(loadRawAudioFile(speech.utterance("server-walk").rawFile)).text, "WALK_FORWARD");
    ASSERT_EQ(server.set_N(1, 0.0, buf, kBufSize), 1) << buf;
    EXPECT_EQ(hear(loadRawAudioFile(speech.utterance("server-stop").rawFile)).text, "STOP");
}

TEST_F(PhonalyxTest, MeasuresTheRoomFromRecordings) {
    const TSpeechCorpus speech = corpus();
    open("STOP");
    const TDynamicSampleArray voice = loadRawAudioFile(speech.utterance("server-sentence").rawFile);
    const TDynamicSampleArray room = noise(3, 300);
    // The -1 values show whether the call filled the outputs.
    int userVoice = -1, background = -1, silence = -1;
    ASSERT_EQ(server.volumeAnalysis(3, voice.data(), static_cast<int>(voice.size()), room.data(),
                                    static_cast<int>(room.size()), &userVoice, &background, &silence, buf,
                                    kBufSize),
              1)
        << buf;
    EXPECT_GE(userVoice - background, 9) << "a clear voice over a quiet room is a success";
    EXPECT_LE(silence, background);
    // The measured values are fed back as thresholds before the same voice is heard again.
    EXPECT_EQ(server.setVolumeThresholds(userVoice, background, silence, buf, kBufSize), 1) << buf;
    EXPECT_EQ(hear(voice).status, 1) << "the calibrated thresholds still find the end";
    // With 2 as the first argument and only 1000 samples of each recording, the analysis returns
    // 0.
    EXPECT_EQ(server.volumeAnalysis(2, voice.data(), 1000, room.data(), 1000, &userVoice, &background,
                                    &silence, buf, kBufSize),
              0);

    int answer = 1;
    size_t fed = 0;
    // A return of 1 means more room audio is wanted and 2 means calibration is done; the loop also
    // stops when the 24000 room samples run out.
    while (answer == 1 && fed < room.size()) {
        answer = server.calibrateMicrophone(room.data() + fed, 1000, buf, kBufSize);
        fed += 1000;
    }
    EXPECT_EQ(answer, 2) << buf;
    // Sixteen calls of 1000 samples each make 16000 samples, two seconds at 8000 a second.
    EXPECT_EQ(fed, 16000U) << "two seconds of room";
}

TEST_F(PhonalyxTest, WritesWaveFilesAndKeepsAnAudioLog) {
    const TSpeechCorpus speech = corpus();
    open("WALK_FORWARD +NOISE+,STOP +NOISE+");
    // Six samples are 12 bytes of data after the 44-byte header, hence the 56-byte file expected
    // below.
    const TDynamicSampleArray samples = {0, 1000, -1000, 32767, -32768, 0};
    const std::string wave = (scratch / "x.wav").string();
    ASSERT_EQ(server.createWaveFile(wave.c_str(), samples.data(), 6, 8000, buf, kBufSize), 1) << buf;
    std::ifstream in(wave, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    ASSERT_EQ(bytes.size(), 44U + 12U);
    EXPECT_EQ(bytes.substr(0, 4), "RIFF");
    EXPECT_EQ(bytes.substr(8, 4), "WAVE");
    // Bytes 24 and 25 hold the low half of the header's little-endian sample rate: 8000 is 0x1F40,
    // stored as 0x40 then 0x1F.
    EXPECT_EQ(static_cast<uint8_t>(bytes[24]) | static_cast<uint8_t>(bytes[25]) << 8, 8000);
    // The folder "none" does not exist, so writing fails and the message must name the path.
    EXPECT_EQ(
        server.createWaveFile((scratch / "none" / "x.wav").c_str(), samples.data(), 6, 8000, buf, kBufSize),
        0);
    EXPECT_THAT(std::string(buf), HasSubstr("none/x.wav"));

    const std::string log = (scratch / "log").string();
    // Text setting 1 names the folder of the audio log.
    ASSERT_EQ(server.set_S(1, log.c_str(), buf, kBufSize), 1) << buf;
    ASSERT_EQ(server.setAudioLogging(1), 1);
    EXPECT_EQ(hear(loadRawAudioFile(speech.utterance("server-walk").rawFile)).text, "WALK_FORWARD");
    ASSERT_EQ(server.setAudioLogging(0), 1);
    hear(loadRawAudioFile(speech.utterance("server-stop").rawFile));
    std::ifstream index(log + "/utterances.txt");
    std::string line;
    ASSERT_TRUE(std::getline(index, line));
    EXPECT_THAT(line, HasSubstr("\"WALK_FORWARD\""));
    // Each index line begins with the wave file's name, up to the first comma.
    const std::string waveName = line.substr(0, line.find(','));
    EXPECT_TRUE(std::filesystem::exists(log + "/" + waveName)) << waveName;
    // The second utterance was heard with logging off, so the index holds only one line.
    EXPECT_FALSE(std::getline(index, line)) << "nothing logged once logging is off";
}

// The level of 16-bit samples in dB above one step, as the endpointer measures it.
double levelOf(const int16_t* samples, size_t count) {
    // Uses the mean square of the samples.
    double sum = 0;
    for (size_t i = 0; i < count; ++i) {
        sum += static_cast<double>(samples[i]) * samples[i];
    }
    // The mean square is clamped at 1 so that silence gives 0 dB instead of the log of zero; a
    // constant amplitude of 100 gives 10000, which is 40 dB.
    return 10 * std::log10(std::max(sum / static_cast<double>(count), 1.0));
}

// The samples of the first utterance an audio log holds.
std::vector<int16_t> firstLoggedUtterance(const std::string& log) {
    std::ifstream index(log + "/utterances.txt");
    std::string line;
    std::getline(index, line);
    // Opens the wave file named at the start of the index's first line.
    std::ifstream wave(log + "/" + line.substr(0, line.find(',')), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(wave)), {});
    // Skips the 44-byte header and reads two bytes a sample; a file no longer than the header
    // yields no samples.
    std::vector<int16_t> samples(bytes.size() > 44 ? (bytes.size() - 44) / 2 : 0);
    std::memcpy(samples.data(), bytes.data() + 44, samples.size() * 2);
    return samples;
}

TEST_F(PhonalyxTest, SteadyNoiseIsTakenOutOfWhatTheDecodersHearWhereTheRoomIsNoisy) {
    const TSpeechCorpus speech = corpus();
    const TDynamicSampleArray said = loadRawAudioFile(speech.utterance("server-walk").rawFile);
    struct Case {
        const char* room;
        int hissAmplitude;
        bool suppressed;
    };
    // Uniform hiss of amplitude a has a level of 20 log10(a / sqrt(3)): about 55 dB (a fan) and 25 dB
    // (a quiet microphone), either side of the shipped 45 dB above which the noise is taken out.
    for (const Case c : {Case{"a fan", 1000, true}, Case{"a quiet microphone", 30, false}}) {
        // A second of the room first, so the noise estimate has settled when the speech begins.
        TDynamicSampleArray samples = noise(1.0 + static_cast<double>(said.size()) / 8000, c.hissAmplitude);
        // The speech starts one second (8000 samples) in. The sum is computed as an int, so it can
        // pass the 16-bit range before the clamp brings it back.
        for (size_t i = 0; i < said.size(); ++i) {
            samples[8000 + i] = static_cast<int16_t>(std::clamp(samples[8000 + i] + said[i], -32768, 32767));
        }
        // Each room logs to its own folder, named after the case.
        const std::string log = (scratch / c.room).string();
        open("WALK_FORWARD +NOISE+,STOP +NOISE+");
        ASSERT_EQ(server.set_S(1, log.c_str(), buf, kBufSize), 1) << buf;
        ASSERT_EQ(server.setAudioLogging(1), 1);
        hear(samples);
        // The engine is shut down before its log is read, so the next case's open starts afresh.
        server.shutdownEngine();
        const std::vector<int16_t> heard = firstLoggedUtterance(log);
        // The utterance's audio opens with the room alone, from before the speech.
        ASSERT_GE(heard.size(), 800U) << c.room;
        // The first second of what was fed is the room alone, with no speech.
        const double fed = levelOf(samples.data(), 8000);
        const double logged = levelOf(heard.data(), 800);
        if (c.suppressed) {
            // In the noisy room the opening of the log must be at least 10 dB below the room's
            // level.
            EXPECT_LT(logged, fed - 10) << c.room;
        } else {
            // Below the threshold the audio passes through, so its level must stay within 1 dB.
            EXPECT_NEAR(logged, fed, 1.0) << c.room;
        }
    }
}

TEST_F(PhonalyxTest, RefusalsComeWithAReason) {
    struct Case {
        const char* what;
        std::function<int()> call;
        std::string reason;
    };
    // These calls come before any engine has started.
    const std::vector<Case> beforeStart = {
        {"no configuration",
         [&] { return server.initializeEngine("/nowhere/", "config-sphinx.txt", buf, kBufSize); },
         "Configuration file not found: /nowhere/config-sphinx.txt"},
        {"no engine", [&] { return server.beginUtterance(300, 600, buf, kBufSize); },
         "The speech engine is not running"},
    };
    for (const Case& c : beforeStart) {
        EXPECT_EQ(c.call(), 0) << c.what;
        EXPECT_THAT(std::string(buf), StartsWith(c.reason)) << c.what;
    }
    // A count too big for its field is refused, naming the file and line, not cast into garbage.
    char folderTemplate[] = "/tmp/phonalyx-settings-XXXXXX";
    // mkdtemp replaces the XXXXXX in place with a unique name and creates the folder.
    ASSERT_NE(mkdtemp(folderTemplate), nullptr);
    const std::string folder = std::string(folderTemplate) + "/";
    const std::pair<std::string, std::string> refused[] = {
        {"language_words = 5055555555555555555555555555555500",
         "\"5055555555555555555555555555555500\" is not a whole number in range"},
        {"language_words = -1e12", "\"-1e12\" is not a whole number in range"},
        {"language_words = 2.5", "\"2.5\" is not a whole number in range"},
        {"early_end_ms = 120.5", "\"120.5\" is not a whole number in range"},
        {"early_end_ms = -150", "\"-150\" is negative"},
        {"noise_suppression_db = 15", "\"15\" is positive: noise is brought down, not up"},
    };
    for (const auto& [setting, reason] : refused) {
        std::ofstream(folder + "config-sphinx.txt") << "# counts\n" << setting << "\n";
        EXPECT_EQ(server.initializeEngine(folder.c_str(), "config-sphinx.txt", buf, kBufSize), 0) << setting;
        EXPECT_THAT(std::string(buf), HasSubstr("config-sphinx.txt, line 2: " + reason));
    }
    std::filesystem::remove_all(folder);
    // The engine starts from the shipped configuration, but the phonetic definitions are not
    // loaded, which the first two cases below depend on.
    ASSERT_EQ(server.initializeEngine(kSphinx.c_str(), "config-sphinx.txt", buf, kBufSize), 1) << buf;
    const std::vector<Case> cases = {
        {"no phonetic definitions", [&] { return server.setContext("", "STOP", buf, kBufSize); },
         "The phonetic definitions are not loaded"},
        {"no context", [&] { return server.beginUtterance(300, 600, buf, kBufSize); },
         "No phrases to listen for"},
        {"no utterance",
         [&] {
             // A single sample fed while no utterance is open.
             int status = 0, aux = 0;
             const int16_t sample = 0;
             return server.processAudio(&sample, 1, &status, &aux, buf, kBufSize);
         },
         "No utterance is open"},
        {"unknown number", [&] { return server.set_N(99, 1, buf, kBufSize); }, "Unknown numeric setting 99."},
        {"unknown text", [&] { return server.set_S(5, "x", buf, kBufSize); }, "Unknown text setting 5."},
        {"lm3g2dmp", [&] { return server.lm3g2dmp("a", "b", buf, kBufSize); }, "(lm3g2dmp) Not supported"},
        {"tuneThresholds", [&] { return server.tuneThresholds(nullptr, 0, 0, buf, kBufSize); },
         "(tuneThresholds) Not supported"},
        {"findPhoneticDefinition",
         [&] { return server.findPhoneticDefinition("a", 0, nullptr, buf, kBufSize); },
         "The phonetic definitions are not loaded"},
        {"phraseListToDictionaryFile",
         [&] { return server.phraseListToDictionaryFile("a", "b", buf, kBufSize); },
         "(phraseListToDictionaryFile) Not supported"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.call(), 0) << c.what;
        EXPECT_THAT(std::string(buf), StartsWith(c.reason)) << c.what;
    }
    ASSERT_EQ(server.initializePhoneDefEngine((kSphinx + "cmudict.0.6d.alp").c_str(),
                                              (kSphinx + "cmudict.0.6d.alk").c_str(), buf, kBufSize),
              1);
    // Once the definitions are loaded, a list made only of blanks and commas is still refused.
    EXPECT_EQ(server.setContext("", " , ,", buf, kBufSize), 0);
    EXPECT_STREQ(buf, "The phrase list holds no phrase.");
    char small[8];
    // Eight characters hold "Unknown" plus its terminator, so the message is cut to what fits.
    EXPECT_EQ(server.set_N(99, 1, small, sizeof small), 0);
    EXPECT_STREQ(small, "Unknown") << "a short buffer gets what fits, terminated";
}

TEST_F(PhonalyxTest, RunningOutOfMemoryIsAFailureWithAFixedText) {
    struct Case {
        const char* what;
        std::function<int()> call;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"building a reason", [&] { return server.initializeEngine(nullptr, nullptr, buf, kBufSize); },
         "(initializeEngine) Out of memory."},
        {"no engine", [&] { return server.setContext("", "STOP", buf, kBufSize); },
         "(setContext) Out of memory."},
        {"a fixed refusal", [&] { return server.lm3g2dmp("a", "b", buf, kBufSize); },
         "(lm3g2dmp) Not supported by this speech server."},
    };
    for (const Case& c : cases) {
        // -1 shows whether the call returned at all.
        int result = -1;
        {
            // Allocation fails only while this scope lasts, so the EXPECT messages below can
            // allocate as usual.
            FailingAllocations failing;
            result = c.call();
        }
        EXPECT_EQ(result, 0) << c.what;
        // Even when memory runs out, the fixed text must land in buf whole.
        EXPECT_STREQ(buf, c.reason) << c.what;
    }
    // With allocation restored, the engine must still start, which shows that the failures left
    // the library usable.
    ASSERT_EQ(server.initializeEngine(kSphinx.c_str(), "config-sphinx.txt", buf, kBufSize), 1) << buf;
}

} // namespace
