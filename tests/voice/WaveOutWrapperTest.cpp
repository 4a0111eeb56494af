// The wave player against a private PulseAudio server (tests/voice/with-pulseaudio) whose only output is
// a null sink: what the player plays is recorded from the sink's monitor by parec.
#include "WaveOutWrapper.h"

#include "ChildProcess.h"
#include "ErrorOf.h"
#include "TempTree.h"
#include "TextHelpers.h"
#include "WaveBytes.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <regex>
#include <thread>

using namespace quillon;
using namespace std::chrono_literals;
using quillon::testbed::ChildProcess;
using quillon::testbed::errorOf;
using quillon::testbed::sampleBytes;
using quillon::testbed::TempTree;
using quillon::testbed::TWaveSpec;
using quillon::testbed::waveBytes;

namespace {

const std::string kBeep = QUILLON_BIN_DIR "/audio/beep.wav";
// The null sink of with-pulseaudio, by its description.
const char* const kNullOutput = "Null Output";

bool processEventsUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    QElapsedTimer clock;
    clock.start();
    while (!condition() && clock.elapsed() < timeout.count()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return condition();
}

// What reaches the null sink, recorded from its monitor at 16000 samples per second.
class TMonitorRecording {
public:
    explicit TMonitorRecording(std::string fileName)
        : fileName_(std::move(fileName)),
          parec_({"/usr/bin/parec", "--verbose", "--latency-msec=20", "--device=quiet.monitor",
                  "--rate=16000", "--channels=1", "--format=s16le", "--file-format=wav", fileName_}) {
        started_ = !parec_.waitForLine(std::regex("Connected to device"), 10s).empty();
    }

    bool started() const { return started_; }

    TDynamicSmallIntArray stop() {
        parec_.signal(SIGINT);
        EXPECT_EQ(parec_.wait(10s), 0);
        TWaveFile recording;
        std::string errorText;
        EXPECT_TRUE(recording.LoadWaveFile(fileName_, errorText)) << errorText;
        return recording.samplesAsSmallInts();
    }

private:
    std::string fileName_;
    ChildProcess parec_;
    bool started_ = false;
};

// Silence played to the null sink all along. A null sink left idle renders ahead in blocks of two seconds,
// so that the first sound after a rest comes out that late; with a stream of its own it keeps to a few
// milliseconds, as a sound card does.
class TAwakeSink {
public:
    TAwakeSink()
        : pacat_({"/usr/bin/pacat", "--raw", "--latency-msec=20", "--rate=16000", "--channels=1",
                  "--format=s16le", "/dev/zero"}) {}

    // Waits until the sink has come down to a short latency.
    bool awake() {
        const std::regex latency(R"(^\s*Latency: (\d+) usec)");
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 10'000) {
            ChildProcess pactl({"/usr/bin/pactl", "list", "sinks"});
            pactl.wait(5s);
            for (const std::string& line : pactl.lines()) {
                std::smatch match;
                if (std::regex_search(line, match, latency) && std::stoll(match[1]) < 100'000) {
                    return true;
                }
            }
            std::this_thread::sleep_for(100ms);
        }
        return false;
    }

    ~TAwakeSink() { pacat_.signal(SIGTERM); }

private:
    ChildProcess pacat_;
};

// Where the sound is in a recording: the first and the last sample louder than threshold.
struct TSoundSpan {
    int64_t first = -1;
    int64_t last = -1;
    double seconds() const { return first < 0 ? 0 : static_cast<double>(last - first + 1) / 16000; }
};

TSoundSpan soundSpan(const TDynamicSmallIntArray& samples, int threshold) {
    TSoundSpan span;
    for (size_t i = 0; i < samples.size(); ++i) {
        if (std::abs(samples[i]) > threshold) {
            span.first = span.first < 0 ? static_cast<int64_t>(i) : span.first;
            span.last = static_cast<int64_t>(i);
        }
    }
    return span;
}

class WaveOutWrapperTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Without its server the test proves nothing: it fails rather than pass for a skip.
        ASSERT_NE(std::getenv("QUILLON_TEST_SPEECH_FIFO"), nullptr)
            << "run through tests/voice/with-pulseaudio, which starts the PulseAudio server with a null sink";
    }

    std::string writeWave(const std::string& name, const TWaveSpec& spec) {
        tree.write(name, waveBytes(spec));
        return tree.path(name);
    }

    TempTree tree;
    TWaveOutWrapper player;
};

TEST_F(WaveOutWrapperTest, OnlySixteenBitMonoFilesOfAKnownDevicePlay) {
    TWaveSpec stereo;
    stereo.channels = 2;
    stereo.data = sampleBytes(std::vector<int16_t>(800, 1000));
    TWaveSpec eightBit;
    eightBit.bits = 8;
    eightBit.data = std::string(800, '\x40');
    TWaveSpec floatSamples;
    floatSamples.formatTag = 3;
    floatSamples.bits = 32;
    const std::string stereoFile = writeWave("stereo.wav", stereo);
    const std::string eightBitFile = writeWave("eight-bit.wav", eightBit);
    const std::string floatFile = writeWave("float.wav", floatSamples);

    EXPECT_EQ(errorOf([&] { player.playWaveFile(TWaveOutWrapper::kWaveMapper, stereoFile); }),
              "(TWaveOutWrapper.playWavefile) Only handling monoraul sound files for now. Wave file named: " +
                  stereoFile);
    EXPECT_FALSE(player.playing());
    EXPECT_EQ(errorOf([&] { player.playWaveFile(TWaveOutWrapper::kWaveMapper, eightBitFile); }),
              "(TWaveOutWrapper.playWavefile) Only handling 16 bit sound files for now. Wave file named: " +
                  eightBitFile);
    EXPECT_FALSE(player.playing());
    EXPECT_EQ(errorOf([&] { player.playWaveFile(TWaveOutWrapper::kWaveMapper, floatFile); }),
              "(TWaveOutWrapper.playWavefile) Unable to load wave file named: " + floatFile + CRLF +
                  "Details: Input file is not the proper WAVE format..");
    EXPECT_FALSE(player.playing());
    // Names are matched whole and exactly.
    EXPECT_EQ(errorOf([&] { player.playWaveFile("Null", kBeep); }),
              "(waveOutDeviceNameToID) Invalid wave out device name: Null.");
    EXPECT_EQ(errorOf([&] { player.playWaveFile("null output", kBeep); }),
              "(waveOutDeviceNameToID) Invalid wave out device name: null output.");
    EXPECT_FALSE(player.playing());
    EXPECT_EQ(waveOutDeviceNameToID(kNullOutput).description().toStdString(), kNullOutput);
}

TEST_F(WaveOutWrapperTest, ARefusedFileLeavesNothingOfTheSoundBeforeToHandOut) {
    TWaveSpec longer;
    longer.data = sampleBytes(std::vector<int16_t>(8000, 1000));
    TWaveSpec eightBit;
    eightBit.bits = 8;
    eightBit.data = std::string(100, '\x40');
    player.playWaveFile(TWaveOutWrapper::kWaveMapper, writeWave("longer.wav", longer));
    EXPECT_NE(
        errorOf([&] { player.playWaveFile(TWaveOutWrapper::kWaveMapper, writeWave("short.wav", eightBit)); }),
        "(no error)");
    EXPECT_FALSE(player.playing());
    std::vector<uint8_t> buffer(640, 0x55);
    EXPECT_FALSE(player.fillBuffer(buffer.data(), buffer.size()));
    EXPECT_EQ(player.byteCount(), 0);
}

TEST_F(WaveOutWrapperTest, TheLastBufferIsPaddedWithSilenceAndNothingFollowsIt) {
    TWaveSpec spec;
    std::vector<int16_t> samples(1001);
    for (size_t i = 0; i < samples.size(); ++i) {
        samples[i] = static_cast<int16_t>(i + 1);
    }
    spec.data = sampleBytes(samples);
    player.playWaveFile(TWaveOutWrapper::kWaveMapper, writeWave("count.wav", spec));
    // Taken out of the device's hands: the buffers below are the test's alone.
    player.stop();
    EXPECT_EQ(player.byteCount(), 2002);
    EXPECT_EQ(player.frameCount(), 1001);
    const int64_t at = player.playPosition();
    const size_t left = static_cast<size_t>(player.byteCount() - at);
    std::vector<uint8_t> buffer(left + 300, 0x55);
    ASSERT_TRUE(player.fillBuffer(buffer.data(), buffer.size()));
    EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(left)),
              spec.data.substr(static_cast<size_t>(at)));
    EXPECT_EQ(std::vector<uint8_t>(buffer.begin() + static_cast<std::ptrdiff_t>(left), buffer.end()),
              std::vector<uint8_t>(300, 0));
    EXPECT_EQ(player.playPosition(), player.byteCount());
    std::fill(buffer.begin(), buffer.end(), 0x55);
    EXPECT_FALSE(player.fillBuffer(buffer.data(), 64));
    EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.begin() + 64), std::vector<uint8_t>(64, 0));
    EXPECT_EQ(player.playPosition(), player.byteCount());
}

TEST_F(WaveOutWrapperTest, APromptPlaysToItsEndAndThePlayerSaysSoAfterItsLength) {
    TAwakeSink sink;
    ASSERT_TRUE(sink.awake());
    TMonitorRecording monitor(tree.userPath("monitor.wav"));
    ASSERT_TRUE(monitor.started());
    // The recording's first data comes a moment after its stream is connected.
    processEventsUntil([] { return false; }, 500ms);
    bool ended = false;
    QObject::connect(&player, &TWaveOutWrapper::playEnded, [&] { ended = true; });
    QElapsedTimer clock;
    clock.start();
    player.playWaveFile(kNullOutput, kBeep);
    EXPECT_TRUE(player.playing());
    const int64_t lengthMs = player.waveFile().durationMs();
    ASSERT_TRUE(processEventsUntil([&] { return ended; }, 10s));
    const int64_t endedAfterMs = clock.elapsed();
    EXPECT_FALSE(player.playing());
    EXPECT_EQ(player.playPosition(), player.byteCount());
    // Generous bounds: the device's start-up and the last poll come on top of the length.
    EXPECT_GE(endedAfterMs, lengthMs * 9 / 10);
    EXPECT_LE(endedAfterMs, lengthMs + 2000);
    processEventsUntil([] { return false; }, 300ms);
    const TDynamicSmallIntArray heard = monitor.stop();
    // The whole beep came out (its fades aside), and nothing after it.
    const TSoundSpan span = soundSpan(heard, 3000);
    ASSERT_GT(span.first, 0) << "the recording began after the beep";
    EXPECT_GT(span.seconds(), lengthMs / 1000.0 - 0.03);
    EXPECT_LT(span.seconds(), lengthMs / 1000.0 + 0.03);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
