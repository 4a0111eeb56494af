/*
 * Records from an input device through Qt Multimedia and feeds fixed-size buffers into the audio
 * queue. openWaveDevice resolves the device by name, checks that it records the requested PCM
 * format and sizes the blocks from the queue's buffer size. startListening opens the device if
 * needed, starts the source and connects its readyRead signal to readAudio. readAudio cuts the
 * incoming bytes into whole blocks, and queueRecordedBlock copies each block into a queue buffer
 * and posts WM_NEW_AUDIO with 0. Errors go through fail, which queues waveCallbackError; that
 * closes the device and posts WM_NEW_AUDIO with 1.
 */
#include "WaveRecord.h"

#include "AudioErrorText.h"

#include "QuillonError.h"
#include "TextHelpers.h"
#include "Trace.h"
#include "WindowMessages.h"

#include <QMediaDevices>
#include <QMetaObject>

#include <cstring>

namespace quillon {

TfrmWaveRecord::TfrmWaveRecord(QObject* parent) : QObject(parent) {}

TfrmWaveRecord::~TfrmWaveRecord() {
    // ShutDown guards itself with isShutDown_, so a recorder already shut down is not closed
    // twice.
    ShutDown();
}

void TfrmWaveRecord::openWaveDevice(int sampleRate, int channels, const std::string& deviceName,
                                    int formatTag, int bitsPerSample) {
    QAudioDevice device;
    if (deviceName == kWaveMapper) {
        device = QMediaDevices::defaultAudioInput();
    } else {
        for (const QAudioDevice& input : QMediaDevices::audioInputs()) {
            if (input.description().toStdString() == deviceName) {
                device = input;
                break;
            }
        }
        // Only a named device can be missing here. A null default device falls through to the
        // check below.
        if (device.isNull()) {
            throw EQuillonError("(TfrmWaveRecord.openWaveDevice) Illegal wave-in device name: " + deviceName);
        }
    }
    // refuse always throws, and the steps after each call rely on that.
    const auto refuse = [](const std::string& reason) {
        throw EQuillonError("(TfrmWaveInOut.openWaveDevice) Error opening device: " + std::string(CRLF) +
                            reason);
    };
    if (device.isNull()) {
        refuse("There is no audio input device.");
    }
    QAudioFormat format;
    format.setSampleRate(sampleRate);
    format.setChannelCount(channels);
    if (formatTag != kPcm || (bitsPerSample != 16 && bitsPerSample != 8)) {
        refuse("Only 8-bit and 16-bit PCM audio is supported.");
    }
    // 16-bit PCM is signed and 8-bit PCM is unsigned, which is why the two sample formats differ.
    format.setSampleFormat(bitsPerSample == 16 ? QAudioFormat::Int16 : QAudioFormat::UInt8);
    if (!device.isFormatSupported(format)) {
        refuse("The device \"" + device.description().toStdString() + "\" does not record " +
               std::to_string(sampleRate) + " samples per second, " + std::to_string(bitsPerSample) +
               " bits, " + std::to_string(channels) + " channel(s).");
    }
    device_ = device;
    format_ = format;
    // The queue brings what the device records down to the rate the recogniser asks for.
    queue_->setSampleRate(sampleRate);
    const int blockAlign = channels * (bitsPerSample / 8);
    // Rounds down to whole frames. For example, a queue buffer of 1001 bytes with 16-bit mono
    // audio (blockAlign 2) gives 1001 / 2 * 2 = 1000.
    bytesPerBuffer_ = queue_->bufferSize() / blockAlign * blockAlign;
    source_ = std::make_unique<QAudioSource>(device_, format_);
    // Four buffers' worth inside Qt, as the wave-in device kept four circulating.
    source_->setBufferSize(4 * bytesPerBuffer_);
    connect(source_.get(), &QAudioSource::stateChanged, this, &TfrmWaveRecord::stateChanged);
    // Drops any partial block from an earlier run, so it is not prepended to new audio.
    block_.clear();
    deviceOpen_ = true;
    debugMessage("Wave Device Opened.");
}

void TfrmWaveRecord::startListening(TMessageTarget* client, int sampleRate, const std::string& deviceName,
                                    int formatTag, int bitsPerSample, int channels,
                                    TShutdownStatus shutdownStatus) {
    client_ = client;
    shutdownStatus_ = std::move(shutdownStatus);
    try {
        // The device is open here only if openWaveDevice was called directly, because
        // stopListening closes it.
        if (!deviceOpen_) {
            openWaveDevice(sampleRate, channels, deviceName, formatTag, bitsPerSample);
        }
        // When started without a device of our own, the source hands back the QIODevice to read
        // recorded bytes from.
        stream_ = source_->start();
        if (stream_ == nullptr || source_->error() != QAudio::NoError) {
            throw EQuillonError("(TfrmWaveInOut.startListening) Error starting recording: " +
                                std::string(CRLF) + audioErrorText(source_->error(), true) + ".");
        }
        connect(stream_, &QIODevice::readyRead, this, &TfrmWaveRecord::readAudio);
    } catch (...) {
        closeWaveDevice();
        throw;
    }
    listening_ = true;
}

void TfrmWaveRecord::stopListening() {
    if (listening_) {
        listening_ = false;
        closeWaveDevice();
        // Cleared so that no further WM_NEW_AUDIO reaches the old client.
        client_ = nullptr;
    }
}

void TfrmWaveRecord::closeWaveDevice() {
    if (!deviceOpen_) {
        return;
    }
    if (source_) {
        // Disconnects before stopping, so the state change that stop causes never reaches
        // stateChanged and fail.
        source_->disconnect(this);
        source_->stop();
    }
    // The stream belongs to the source, so it is cleared before the source is destroyed.
    stream_ = nullptr;
    source_.reset();
    block_.clear();
    deviceOpen_ = false;
    debugMessage("Wave Device Closed.");
}

void TfrmWaveRecord::close() {
    // Stops recording only while listening and when a shutdownStatus was given and reports true.
    if (listening_ && shutdownStatus_ && shutdownStatus_()) {
        stopListening();
        closeWaveDevice();
    }
}

void TfrmWaveRecord::ShutDown() {
    if (isShutDown_) {
        return;
    }
    isShutDown_ = true;
    listening_ = false;
    closeWaveDevice();
}

void TfrmWaveRecord::flushQueue() {
    queue_->Clear();
}

void TfrmWaveRecord::readAudio() {
    if (!listening_ || stream_ == nullptr) {
        return;
    }
    // Reads of any size arrive. A leftover partial block stays in block_ for the next readyRead.
    // For example, with 1000-byte blocks and 600 bytes held, 900 new bytes fill the block with
    // 400, queue it and start the next with 500.
    const QByteArray data = stream_->readAll();
    const auto* bytes = reinterpret_cast<const uint8_t*>(data.constData());
    size_t at = 0;
    while (at < static_cast<size_t>(data.size())) {
        const size_t room = static_cast<size_t>(bytesPerBuffer_) - block_.size();
        const size_t count = std::min(room, static_cast<size_t>(data.size()) - at);
        block_.insert(block_.end(), bytes + at, bytes + at + count);
        at += count;
        if (block_.size() == static_cast<size_t>(bytesPerBuffer_)) {
            queueRecordedBlock(block_.data(), block_.size());
            block_.clear();
            // If listening stopped while the block was handed on, the rest of the data is dropped.
            if (!listening_) {
                return;
            }
        }
    }
}

void TfrmWaveRecord::queueRecordedBlock(const uint8_t* bytes, size_t count) {
    if (!listening_) {
        return;
    }
    try {
        if (count > static_cast<size_t>(queue_->bufferSize())) {
            throw EQuillonError("Oversized audio buffer received.");
        }
        // Zero-filled, so a block shorter than the queue's buffer is padded.
        TDynamicCharArray buffer(static_cast<size_t>(queue_->bufferSize()), 0);
        std::memcpy(buffer.data(), bytes, count);
        // An overflow is only noted in the queue; the reader hears of it.
        queue_->addBuffer(buffer);
    } catch (const std::exception& error) {
        fail(error.what());
        return;
    }
    if (client_ != nullptr) {
        // wParam 0 means a new buffer is queued. waveCallbackError posts 1 to signal an error.
        client_->post(WM_NEW_AUDIO, 0, 0);
    }
}

void TfrmWaveRecord::stateChanged(QAudio::State) {
    // Underruns are ignored, and every other error stops the recorder.
    if (listening_ && source_ && source_->error() != QAudio::NoError &&
        source_->error() != QAudio::UnderrunError) {
        fail(audioErrorText(source_->error(), true) + ".");
    }
}

void TfrmWaveRecord::fail(const std::string& text) {
    lastError_ = text;
    trace("voice", "(TfrmWaveRecord) " + text);
    // Queued, so the device is closed after the current notification returns rather than inside
    // it.
    QMetaObject::invokeMethod(this, &TfrmWaveRecord::waveCallbackError, Qt::QueuedConnection);
}

void TfrmWaveRecord::waveCallbackError() {
    listening_ = false;
    closeWaveDevice();
    if (client_ != nullptr) {
        // The client reads the reason from lastError().
        client_->post(WM_NEW_AUDIO, 1, 0);
    }
}

} // namespace quillon
