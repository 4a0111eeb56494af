// Capture end to end: a private PulseAudio server (tests/voice/with-pulseaudio) records from a pipe fed
// with generated speech; the wave recorder fills its queue through Qt Multimedia and the recognition
// thread recognises the phrase with the real speech server.
#include "AppPaths.h"
#include "IniFile.h"
#include "QueueAudioSource.h"
#include "RecoThread.h"
#include "RecordingMessageTarget.h"
#include "SharedConstants.h"
#include "SpeechCorpus.h"
#include "TempTree.h"
#include "VoiceListener.h"
#include "WaveRecord.h"
#include "WindowMessages.h"

#include "ErrorOf.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <thread>
#include <unistd.h>

using namespace quillon;
using namespace std::chrono_literals;
using quillon::testbed::errorOf;
using quillon::testbed::TempTree;
using quillon::testbed::TRecordingMessageTarget;
using quillon::testbed::TSpeechCorpus;
using Clock = std::chrono::steady_clock;

namespace {

// Runs the event loop until condition holds or timeout passes.
bool processEventsUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    // Events are processed in slices of up to 20 ms so that messages posted to the client arrive;
    // the condition is checked once more at the end, so a last-moment success still counts.
    const auto deadline = Clock::now() + timeout;
    while (!condition() && Clock::now() < deadline) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return condition();
}

std::string speechFifo() {
    const char* fifo = std::getenv("QUILLON_TEST_SPEECH_FIFO");
    // Empty when the test was not started through the with-pulseaudio script.
    return fifo != nullptr ? fifo : "";
}

// Writes the file's bytes and then a second of silence into the recording pipe.
void speak(const std::string& rawFile) {
    std::ifstream in(rawFile, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    bytes.append(16000, '\0');
    // Opening a FIFO for writing blocks until the recording side opens it for reading.
    const int pipe = ::open(speechFifo().c_str(), O_WRONLY);
    ASSERT_GE(pipe, 0);
    size_t at = 0;
    // write may take fewer bytes than offered, so the loop continues from where it stopped; a
    // failed ASSERT returns from speak early.
    while (at < bytes.size()) {
        const ssize_t written = ::write(pipe, bytes.data() + at, bytes.size() - at);
        ASSERT_GT(written, 0);
        at += static_cast<size_t>(written);
    }
    ::close(pipe);
}

// Every test gets a fresh message target, recorder and reader; notShuttingDown always answers
// false.
class CaptureTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Without its server the test proves nothing: it fails rather than pass for a skip.
        ASSERT_FALSE(speechFifo().empty()) << "run through tests/voice/with-pulseaudio, which starts the "
                                              "PulseAudio server recording from a pipe";
    }

    TRecordingMessageTarget client;
    TfrmWaveRecord recorder;
    // How the recognition thread reads the recorder.
    TQueueAudioSource recorderAudio{recorder.queue()};
    const TfrmWaveRecord::TShutdownStatus notShuttingDown = [] {
        return false;
    };
};

// An unknown device name must raise the error and leave the recorder with no device open and not
// listening.
TEST_F(CaptureTest, AnUnknownDeviceNameIsRefusedAndLeavesNoDeviceOpen) {
    EXPECT_EQ(errorOf([&] {
                  recorder.startListening(&client, 8000, "No Such Microphone", 1, 16, 1, notShuttingDown);
              }),
              "(TfrmWaveRecord.openWaveDevice) Illegal wave-in device name: No Such Microphone");
    EXPECT_FALSE(recorder.deviceOpen());
    EXPECT_FALSE(recorder.listening());
}

// The listener is expected to default to the wave mapper and to pick up a device written to the
// quillon ini file later, which shows that the setting is read when deviceName is asked.
TEST_F(CaptureTest, ListeningUsesTheMicrophoneThePreferencesChoseUnlessOneIsNamed) {
    TempTree tree;
    TRecoThread thread(true);
    TVoiceListener listener(thread, std::make_unique<TfrmWaveRecord>(), notShuttingDown);
    EXPECT_EQ(listener.deviceName(), TMicrophone::kWaveMapper);
    TIniFile(IniFileName("quillon"))
        .writeString(SECTION_MAIN_CONFIGURATION, KEY_AUDIO_INPUT_DEVICE, "Gone Headset");
    EXPECT_EQ(listener.deviceName(), "Gone Headset");
    EXPECT_EQ(errorOf([&] { listener.startTimedRecording(100, {}); }),
              "(TfrmWaveRecord.openWaveDevice) Illegal wave-in device name: Gone Headset");
    // A name given (quillonctl listen --device) wins over the setting.
    listener.setDeviceName(TMicrophone::kWaveMapper);
    // With the wave mapper named explicitly, the same recording now opens.
    listener.startTimedRecording(100, {});
    EXPECT_TRUE(listener.listening());
    listener.stopListening();
}

// At 8000 Hz, 16-bit mono, a buffer is 2000 bytes, so the 1500-byte block must be queued whole and
// padded with 500 zero bytes; flushQueue first drops whatever was recorded before it.
TEST_F(CaptureTest, AShortBlockIsQueuedWholeWithSilenceAfterIt) {
    recorder.startListening(&client, 8000, TfrmWaveRecord::kWaveMapper, 1, 16, 1, notShuttingDown);
    ASSERT_TRUE(recorder.deviceOpen());
    EXPECT_EQ(recorder.bytesPerBuffer(), 2000);
    recorder.flushQueue();
    const TDynamicCharArray block(1500, 0x55);
    recorder.queueRecordedBlock(block.data(), block.size());
    bool found = false;
    TDynamicCharArray bytes;
    bool overflow = false;
    // Drains the queue until a read returns nothing; the 0x55 fill marks the buffer holding the
    // block.
    for (recorderAudio.getBuffer(overflow, 8000, bytes); !bytes.empty();
         recorderAudio.getBuffer(overflow, 8000, bytes)) {
        if (bytes[0] == 0x55) {
            found = true;
            ASSERT_EQ(bytes.size(), 2000U);
            EXPECT_EQ(TDynamicCharArray(bytes.begin(), bytes.begin() + 1500), block);
            EXPECT_EQ(TDynamicCharArray(bytes.begin() + 1500, bytes.end()), TDynamicCharArray(500, 0));
        }
    }
    EXPECT_TRUE(found);
    // Queuing the block must post at least one WM_NEW_AUDIO to the client.
    EXPECT_GE(client.countOf(WM_NEW_AUDIO), 1U);
    recorder.stopListening();
    EXPECT_FALSE(recorder.deviceOpen());
}

// Generates the spoken phrase, starts the recognition thread reading from the recorder, sets a
// context of five phrases, begins an utterance with 300 ms and 600 ms silence limits, then starts
// recording.
TEST_F(CaptureTest, SpokenPhraseTravelsFromTheMicrophoneToTheResult) {
    TSpeechCorpus corpus(SPEECH_CORPUS_FOLDER);
    corpus.addSpoken("capture-walk", "walk forward", "WALK_FORWARD");
    corpus.generate(SPEECH_GENERATOR);

    TRecoThread thread(true);
    thread.setAudioSources(&recorderAudio, nullptr);
    thread.start();
    ASSERT_TRUE(thread.waitForReady(30s)) << thread.failure();
    thread.getSetContext_SyncCall().doSetContext_ext(
        GetAppTempFolder() + "phonalyx-ctx", {"WALK_FORWARD", "STOP", "TURN_LEFT", "TURN_RIGHT", "SIT_DOWN"});
    thread.getBeginUtterance_SyncCall(&client).doBeginUtterance_ext(300, 600);
    recorder.startListening(&client, 8000, TfrmWaveRecord::kWaveMapper, 1, 16, 1, notShuttingDown);

    // Speaking runs on its own thread because opening the FIFO blocks, and the main thread must
    // keep processing events.
    std::thread speaker([&] { speak(corpus.utterance("capture-walk").rawFile); });
    const bool heard =
        processEventsUntil([&] { return client.countOf(WM_RECO_RESULT) > 0 || thread.finished(); }, 30s);
    speaker.join();
    recorder.stopListening();
    ASSERT_TRUE(heard) << thread.failure();
    ASSERT_FALSE(thread.finished()) << thread.failure();
    EXPECT_GT(client.countOf(WM_NEW_AUDIO), 0U);
    uint32_t textId = 0;
    // The last WM_RECO_RESULT carries in lParam the id under which the thread keeps the recognised
    // text.
    for (const auto& message : client.messages()) {
        if (message.message == WM_RECO_RESULT) {
            textId = message.lParam;
        }
    }
    EXPECT_EQ(thread.takePostedText(textId), "WALK_FORWARD");
}

} // namespace

int main(int argc, char** argv) {
    // The QCoreApplication is created before any test so that Qt Multimedia and event processing
    // have an application object.
    QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
