#pragma once

#include "AudioQueue.h"
#include "Microphone.h"

#include <QAudioDevice>
#include <QAudioSource>
#include <QObject>

#include <functional>
#include <memory>
#include <string>

class QIODevice;

namespace quillon {

class TMessageTarget;

// The wave recorder: records from an input device through Qt Multimedia, cuts the stream into the
// queue's buffers (an eighth of a second each at 8000 samples per second) and tells its client of each
// one with WM_NEW_AUDIO. Lives on the main thread; the recognition thread only takes buffers out of its
// queue, which is locked, through a TQueueAudioSource.
class TfrmWaveRecord : public QObject, public TMicrophone {
    Q_OBJECT

public:
    explicit TfrmWaveRecord(QObject* parent = nullptr);
    ~TfrmWaveRecord() override;

    // deviceName: the description of an input device, or "WAVEMAPPER" for the system's default.
    void startListening(TMessageTarget* client, int sampleRate, const std::string& deviceName, int formatTag,
                        int bitsPerSample, int channels, TShutdownStatus shutdownStatus) override;
    void openWaveDevice(int sampleRate, int channels, const std::string& deviceName, int formatTag,
                        int bitsPerSample);
    void stopListening() override;
    void closeWaveDevice();
    // Closing only hides the recorder; while the program shuts down it also stops recording.
    void close();
    void ShutDown();

    void flushQueue() override;

    // A block of recorded audio as the device hands it over (what MM_WIM_DATA carried): queued as one
    // buffer, a short block padded with silence. Main thread.
    void queueRecordedBlock(const uint8_t* bytes, size_t count);

    bool listening() const override { return listening_; }
    bool deviceOpen() const { return deviceOpen_; }
    const std::string& lastError() const override { return lastError_; }
    int bytesPerBuffer() const { return bytesPerBuffer_; }
    TAudioQueue& queue() override { return *queue_; }

private:
    void readAudio();
    void stateChanged(QAudio::State state);
    // What WM_WAVE_CALLBACK_ERROR did: outside the device's notification, stop and tell the client.
    void waveCallbackError();
    void fail(const std::string& text);

    std::unique_ptr<TAudioQueue> queue_ = std::make_unique<TAudioQueue>(100, 8000);
    QAudioDevice device_;
    QAudioFormat format_;
    std::unique_ptr<QAudioSource> source_;
    QIODevice* stream_ = nullptr;
    // The block being filled from the stream.
    TDynamicCharArray block_;
    TShutdownStatus shutdownStatus_;
    bool isShutDown_ = false;
    int bytesPerBuffer_ = 0;
    bool deviceOpen_ = false;
    bool listening_ = false;
    TMessageTarget* client_ = nullptr;
    std::string lastError_;
};

} // namespace quillon
