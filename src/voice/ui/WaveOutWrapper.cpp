#include "WaveOutWrapper.h"

#include "AudioErrorText.h"

#include "QuillonError.h"
#include "TextHelpers.h"
#include "Trace.h"

#include <QAudioFormat>
#include <QAudioSink>
#include <QIODevice>
#include <QMediaDevices>

#include <algorithm>
#include <cstring>

namespace quillon {

namespace {

// What the device holds ahead of what it plays, as four wave-out buffers did: a second at 16000 samples
// per second, so that a main thread busy for a moment does not starve it.
constexpr qsizetype kBufferCount = 4;
constexpr qsizetype kBufferBytes = 8192;
// How often the progress of the last buffers is looked at.
constexpr int kPlayedOutPollMs = 20;
// A device that does not get on with the sound is let go this long after the whole sound could have played
// from the moment it took the last buffer.
constexpr int64_t kPlayedOutGraceUs = 5'000'000;

} // namespace

QAudioDevice waveOutDeviceNameToID(const std::string& deviceName) {
    if (deviceName == TWaveOutWrapper::kWaveMapper) {
        return QMediaDevices::defaultAudioOutput();
    }
    for (const QAudioDevice& output : QMediaDevices::audioOutputs()) {
        if (output.description().toStdString() == deviceName) {
            return output;
        }
    }
    throw EQuillonError("(waveOutDeviceNameToID) Invalid wave out device name: " + deviceName + ".");
}

// What the sink pulls the sound from: each read is one buffer filled by fillBuffer, so the last one comes
// padded with silence. After the end it reads silence: a sound server starts playing only once it holds
// enough, which a short sound alone may never be, and the wrapper lets the device go as soon as the sound
// itself has been played.
class TWaveOutWrapper::TStream : public QIODevice {
public:
    explicit TStream(TWaveOutWrapper& wrapper) : wrapper_(wrapper) {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }

    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override {
        return wrapper_.byteCount_ - wrapper_.playPosition_ + QIODevice::bytesAvailable();
    }
    // Everything the sink has taken, sound and silence after it.
    int64_t bytesTaken() const { return bytesTaken_; }

protected:
    qint64 readData(char* data, qint64 maxSize) override {
        if (maxSize <= 0) {
            return 0;
        }
        auto* buffer = reinterpret_cast<uint8_t*>(data);
        if (!ended_ && !wrapper_.fillBuffer(buffer, static_cast<size_t>(maxSize))) {
            ended_ = true;
            wrapper_.soundHandedOut();
        }
        if (ended_) {
            std::memset(buffer, 0, static_cast<size_t>(maxSize));
        }
        bytesTaken_ += maxSize;
        return maxSize;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    TWaveOutWrapper& wrapper_;
    int64_t bytesTaken_ = 0;
    bool ended_ = false;
};

TWaveOutWrapper::TWaveOutWrapper(QObject* parent) : QObject(parent) {
    playedOutTimer_.setInterval(kPlayedOutPollMs);
    connect(&playedOutTimer_, &QTimer::timeout, this, &TWaveOutWrapper::checkPlayedOut);
}

TWaveOutWrapper::~TWaveOutWrapper() {
    stop();
}

void TWaveOutWrapper::playWaveFile(const std::string& deviceName, const std::string& fileName) {
    stop();
    // Nothing of an earlier sound is left to hand out, whether this one plays or not.
    playPosition_ = 0;
    bytesHandedOut_ = 0;
    frameCount_ = 0;
    byteCount_ = 0;
    std::string loadError;
    if (!waveFile_.LoadWaveFile(fileName, loadError)) {
        throw EQuillonError("(TWaveOutWrapper.playWavefile) Unable to load wave file named: " + fileName +
                            CRLF + "Details: " + loadError + ".");
    }
    if (waveFile_.channels() != 1) {
        throw EQuillonError(
            "(TWaveOutWrapper.playWavefile) Only handling monoraul sound files for now. Wave file named: " +
            fileName);
    }
    if (waveFile_.bitsPerSample() != 16) {
        throw EQuillonError(
            "(TWaveOutWrapper.playWavefile) Only handling 16 bit sound files for now. Wave file named: " +
            fileName);
    }
    QAudioFormat format;
    format.setSampleRate(static_cast<int>(waveFile_.samplesPerSecond()));
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    const QAudioDevice device = waveOutDeviceNameToID(deviceName);
    const auto refuse = [&fileName](const std::string& reason) {
        throw EQuillonError("(TWaveOutWrapper.playWavefile) Unable to play wave file named: " + fileName +
                            CRLF + "Details: " + reason + ".");
    };
    if (device.isNull()) {
        refuse("There is no audio output device");
    }
    if (!device.isFormatSupported(format)) {
        refuse("The device \"" + device.description().toStdString() + "\" does not play " +
               std::to_string(format.sampleRate()) + " samples per second, 16 bits, mono");
    }

    frameCount_ = waveFile_.frameCount();
    byteCount_ = waveFile_.dataByteCount();
    stream_ = std::make_unique<TStream>(*this);
    sink_ = std::make_unique<QAudioSink>(device, format);
    connect(sink_.get(), &QAudioSink::stateChanged, this, &TWaveOutWrapper::sinkStateChanged);
    sink_->setBufferSize(kBufferCount * kBufferBytes);
    sink_->start(stream_.get());
    if (sink_->error() != QAudio::NoError || sink_->state() == QAudio::StoppedState) {
        const std::string reason = audioErrorText(sink_->error(), false);
        stop();
        refuse(reason);
    }
}

void TWaveOutWrapper::stop() {
    playedOutTimer_.stop();
    if (sink_) {
        sink_->disconnect(this);
        sink_->stop();
    }
    sink_.reset();
    stream_.reset();
}

bool TWaveOutWrapper::fillBuffer(uint8_t* buffer, size_t size) {
    std::memset(buffer, 0, size);
    const int64_t count = std::min<int64_t>(byteCount_ - playPosition_, static_cast<int64_t>(size));
    if (count < 1) {
        return false;
    }
    std::memcpy(buffer, waveFile_.getBytesAsChars().data() + playPosition_, static_cast<size_t>(count));
    playPosition_ += count;
    bytesHandedOut_ += static_cast<int64_t>(size);
    return true;
}

void TWaveOutWrapper::sinkStateChanged(QAudio::State state) {
    if (!sink_) {
        return;
    }
    if (state == QAudio::StoppedState && sink_->error() != QAudio::NoError) {
        trace("voice", "(TWaveOutWrapper) " + audioErrorText(sink_->error(), false) + ".");
        stop();
    }
}

void TWaveOutWrapper::soundHandedOut() {
    sinceLastBuffer_.start();
    playedOutTimer_.start();
}

void TWaveOutWrapper::checkPlayedOut() {
    if (!sink_) {
        playedOutTimer_.stop();
        return;
    }
    // What the sound server has taken out of the device's buffer: it only counts time from there on, its
    // clock running on while it has not started yet.
    const int64_t bytesTakenByServer = stream_->bytesTaken() - (sink_->bufferSize() - sink_->bytesFree());
    const int64_t handedOutUs =
        bytesHandedOut_ * 1'000'000 / (2 * static_cast<int64_t>(waveFile_.samplesPerSecond()));
    const bool playedOut = bytesTakenByServer >= bytesHandedOut_ && sink_->processedUSecs() >= handedOutUs;
    if (playedOut || sinceLastBuffer_.nsecsElapsed() / 1000 >= handedOutUs + kPlayedOutGraceUs) {
        stop();
        emit playEnded();
    }
}

} // namespace quillon
